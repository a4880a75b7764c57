// Semantic Scholar adapter: GET {base}/graph/v1/paper/search with offset paging; JSON answers.
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "sources/http_fetch.hpp"
#include "sources/json_answer.hpp"
#include "sources/source.hpp"
#include "util/text.hpp"

namespace quillory {
namespace {

const std::string kName = "Semantic Scholar";

// Without `fields` the search answers with ids and titles only.
constexpr const char* kFields =
    "paperId,externalIds,url,title,abstract,venue,year,citationCount,openAccessPdf,authors,journal,publicationDate";
// Only the first thousand hits of a search can be paged to.
constexpr int kReachable = 1000;

// External ids come as strings, though some clients have seen numbers.
std::string idText(const nlohmann::json& ids, const char* key) {
  auto it = ids.find(key);
  if (it == ids.end()) return {};
  if (it->is_string()) return trim(it->get<std::string>());
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  return {};
}

Paper toPaper(const nlohmann::json& w) {
  Paper p;
  if (auto id = trim(textAt(w, "paperId"));
      !id.empty() && id.size() <= 64 && id.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
    p.s2Id = asciiLower(id);
  p.title = collapseSpace(textAt(w, "title"));
  if (auto a = w.find("authors"); a != w.end() && a->is_array())
    for (const auto& au : *a)
      if (au.is_object()) {
        auto name = collapseSpace(textAt(au, "name"));
        if (!name.empty()) p.authors.push_back(name);
      }
  if (auto y = integerAt(w, "year")) p.year = static_cast<int>(*y);
  p.citations = integerAt(w, "citationCount");
  p.abstract = collapseSpace(textAt(w, "abstract"));
  p.url = textAt(w, "url");
  if (auto venue = collapseSpace(textAt(w, "venue")); !venue.empty()) p.venue = venue;
  if (auto j = w.find("journal"); j != w.end() && j->is_object()) {
    if (!p.venue)
      if (auto name = collapseSpace(textAt(*j, "name")); !name.empty()) p.venue = name;
    p.volume = collapseSpace(textAt(*j, "volume"));
    p.pages = collapseSpace(textAt(*j, "pages"));
  }
  if (auto ids = w.find("externalIds"); ids != w.end() && ids->is_object()) {
    // DOIs may come in upper case; normaliseDoi folds them.
    if (auto doi = idText(*ids, "DOI"); !doi.empty()) p.doi = normaliseDoi(doi);
    if (auto arxiv = idText(*ids, "ArXiv"); !arxiv.empty()) p.arxivId = stripArxivVersion(arxiv);
    p.pmid = idText(*ids, "PubMed");
    if (auto pmc = idText(*ids, "PubMedCentral"); !pmc.empty()) p.pmcid = pmc.rfind("PMC", 0) == 0 ? pmc : "PMC" + pmc;
  }
  if (auto pdf = w.find("openAccessPdf"); pdf != w.end() && pdf->is_object())
    if (auto url = trim(textAt(*pdf, "url")); !url.empty()) p.pdfUrl = url;
  if (p.url.empty() && p.doi) p.url = "https://doi.org/" + *p.doi;
  p.sources = {kName};
  return p;
}

class SemanticScholarSource : public Source {
 public:
  std::vector<Paper> search(const SourceQuery& q, const SourceSettings& s) const override {
    // Its search matches no hyphenated term, so hyphens become spaces.
    std::string text = q.text;
    std::replace(text.begin(), text.end(), '-', ' ');
    std::string years;
    if (q.yearStart || q.yearEnd)
      years = fmt::format("&year={}-{}", q.yearStart ? std::to_string(*q.yearStart) : "",
                          q.yearEnd ? std::to_string(*q.yearEnd) : "");
    std::vector<std::string> headers;
    if (!s.key.empty()) headers.push_back("x-api-key: " + s.key);

    const int wanted = std::min(kReachable, std::max(1, q.wanted));
    std::vector<Paper> papers;
    for (int offset = 0; offset < wanted;) {
      const int limit = std::min(100, wanted - offset);
      auto url = fmt::format("{}/graph/v1/paper/search?query={}&fields={}&offset={}&limit={}{}", s.baseUrl,
                             urlEncode(text), urlEncode(kFields), offset, limit, years);
      auto r = httpGet(url, s, headers);
      checkStatus(r);
      auto doc = jsonAnswer(r.body);
      const auto& data = arrayAt(doc, "data");
      for (const auto& w : data) {
        if (!w.is_object()) continue;
        auto p = toPaper(w);
        if (!p.title.empty()) papers.push_back(std::move(p));
      }
      // The last page carries no "next".
      auto next = integerAt(doc, "next");
      if (!next || static_cast<int>(data.size()) < limit) break;
      offset = std::max(offset + limit, static_cast<int>(*next));
    }
    if (static_cast<int>(papers.size()) > wanted) papers.resize(static_cast<std::size_t>(wanted));
    rankInOrder(papers);
    return papers;
  }
};

// Keyless callers share one pool, and a new key is granted one request a second.
const SourceRegistrar registrar({.id = "semanticscholar",
                                 .displayName = kName,
                                 .defaultUrl = "https://api.semanticscholar.org",
                                 .order = 20,
                                 .takesKey = true,
                                 .pacing =
                                     [](bool, bool) {
                                       return Pacing{1000, 0};
                                     },
                                 .make = [] { return std::make_unique<SemanticScholarSource>(); }});

}  // namespace
}  // namespace quillory
