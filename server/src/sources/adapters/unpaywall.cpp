// Unpaywall: an open-access PDF by DOI, asked after merging for papers still without one.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "sources/http_fetch.hpp"
#include "sources/json_answer.hpp"
#include "sources/source.hpp"
#include "util/text.hpp"

namespace quillory {
namespace {

// A DOI as a path below /v2/: its slashes stay, everything else unusual is escaped, and a
// "." or ".." segment, which would lead elsewhere on the host, makes it unusable.
std::optional<std::string> doiPath(std::string_view doi) {
  std::string out;
  std::size_t start = 0;
  while (start <= doi.size()) {
    auto slash = std::min(doi.find('/', start), doi.size());
    auto segment = doi.substr(start, slash - start);
    if (segment == "." || segment == "..") return std::nullopt;
    out += (start == 0 ? "" : "/") + urlEncode(segment);
    start = slash + 1;
  }
  return out;
}

class UnpaywallFinder : public PdfFinder {
 public:
  std::optional<std::string> pdfFor(const std::string& doi, const SourceSettings& s) const override {
    auto path = doiPath(doi);
    if (doi.rfind("10.", 0) != 0 || doi.size() > 300 || !path) return std::nullopt;
    auto r = httpGet(fmt::format("{}/v2/{}?email={}", s.baseUrl, *path, urlEncode(s.contactEmail)), s);
    if (r.status == 404) return std::nullopt;  // a DOI it does not know
    checkStatus(r);
    auto doc = jsonAnswer(r.body);
    auto best = doc.find("best_oa_location");
    if (best == doc.end() || !best->is_object()) return std::nullopt;
    if (auto pdf = trim(textAt(*best, "url_for_pdf")); !pdf.empty()) return pdf;
    return std::nullopt;
  }
};

// It asks for at most 100,000 calls a day; a few at once keeps a search's lookups short.
const SourceRegistrar registrar({.id = "unpaywall",
                                 .displayName = "Unpaywall",
                                 .defaultUrl = "https://api.unpaywall.org",
                                 .order = 90,
                                 .needsContactEmail = true,
                                 .pacing =
                                     [](bool, bool) {
                                       return Pacing{10, 4};
                                     },
                                 .makePdfFinder = [] { return std::make_unique<UnpaywallFinder>(); }});

}  // namespace
}  // namespace quillory
