// Semantic Scholar adapter: GET {base}/graph/v1/paper/search with offset paging; JSON answers.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <future>
#include <nlohmann/json.hpp>

#include "sources/http_fetch.hpp"
#include "sources/json_answer.hpp"
#include "sources/source.hpp"
#include "util/text.hpp"

namespace quillory {
namespace {

// Pages through a search one request at a time, because each answer says whether and where the
// next page begins. search prepares the query, sends any key as a header and collects papers until
// enough offsets are covered or the results end; toPaper maps each JSON hit, reading its external
// ids through idText. An error on a later page throws and discards the papers already gathered.
const std::string kName = "Semantic Scholar";

// Without `fields` the search answers with ids and titles only.
constexpr const char* kFields =
    "paperId,externalIds,url,title,abstract,venue,year,citationCount,openAccessPdf,authors,journal,publicationDate";
// Only the first thousand hits of a search can be paged to.
constexpr int kReachable = 1000;

// External ids come as strings, though some clients have seen numbers.
std::string idText(const nlohmann::json& ids, const char* key) {
  // A missing key, a null or another type gives an empty string, which the callers treat as no id.
  // The number 4052483 and the string "4052483" give the same result.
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

// Papers asked for in one batch request: the batch endpoint takes more, but every paper comes with
// all its references or citations, and a short answer is one a time-out rarely cuts.
constexpr std::size_t kBatchIds = 50;

// The nested fields of a batch request: `kFields` of each reference or citation.
std::string linkFields(const LinkQuery& q) {
  std::vector<std::string> fields{"paperId"};
  for (const char* side : {"references", "citations"}) {
    if ((side[0] == 'r' && !q.references) || (side[0] == 'c' && !q.citations)) continue;
    for (const auto& f : splitList(kFields, ',')) fields.push_back(fmt::format("{}.{}", side, f));
  }
  return fmt::format("{}", fmt::join(fields, ","));
}

// The id the batch endpoint knows a seed by: its own, else its DOI or arXiv id.
std::string batchId(const Seed& seed) {
  if (!seed.s2Id.empty()) return seed.s2Id;
  if (!seed.doi.empty()) return "DOI:" + seed.doi;
  if (!seed.arxivId.empty()) return "ARXIV:" + seed.arxivId;
  return {};
}

// Each entry of a batch answer: the seed asked for, with its references and citations.
void readLinks(const nlohmann::json& entry, long long seed, std::vector<Paper>& out) {
  if (!entry.is_object()) return;  // null: a paper it does not know
  for (const char* side : {"references", "citations"}) {
    auto list = entry.find(side);
    if (list == entry.end() || !list->is_array()) continue;
    for (const auto& w : *list) {
      if (!w.is_object()) continue;
      auto p = toPaper(w);
      if (p.title.empty()) continue;
      (side[0] == 'r' ? p.referencedBy : p.citing).push_back(seed);
      out.push_back(std::move(p));
    }
  }
}

std::vector<Paper> batchLinks(const LinkQuery& q, const SourceSettings& s) {
  std::vector<std::pair<std::string, long long>> asked;
  for (const auto& seed : q.seeds)
    if (auto id = batchId(seed); !id.empty()) asked.emplace_back(id, seed.id);
  std::vector<std::string> headers{"Content-Type: application/json"};
  if (!s.key.empty()) headers.push_back("x-api-key: " + s.key);
  const auto url = fmt::format("{}/graph/v1/paper/batch?fields={}", s.baseUrl, urlEncode(linkFields(q)));
  std::vector<std::future<FetchResult>> answers;
  for (std::size_t start = 0; start < asked.size(); start += kBatchIds) {
    nlohmann::json ids = nlohmann::json::array();
    for (std::size_t i = start; i < std::min(asked.size(), start + kBatchIds); ++i) ids.push_back(asked[i].first);
    answers.push_back(std::async(std::launch::async, [&, body = nlohmann::json{{"ids", ids}}.dump()] {
      return httpPost(url, body, s, headers);
    }));
  }
  std::vector<Paper> out;
  std::exception_ptr failure;
  for (std::size_t b = 0; b < answers.size(); ++b) {
    try {
      auto r = answers[b].get();
      checkStatus(r);
      auto doc = nlohmann::json::parse(r.body, nullptr, false);
      if (!doc.is_array()) throw SourceError("answer was not the expected JSON");
      for (std::size_t i = 0; i < doc.size() && b * kBatchIds + i < asked.size(); ++i)
        readLinks(doc[i], asked[b * kBatchIds + i].second, out);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  return out;
}

class SemanticScholarSource : public Source {
 public:
  std::vector<Paper> search(const SourceQuery& q, const SourceSettings& s) const override {
    // Its search matches no hyphenated term, so hyphens become spaces.
    std::string text = q.text;
    std::replace(text.begin(), text.end(), '-', ' ');
    std::string years;
    if (q.since) {
      // A re-run: published since shortly before then, within the years asked for.
      auto from = recentDay(*q.since);
      if (q.yearStart) from = std::max(from, fmt::format("{}-01-01", *q.yearStart));
      auto to = q.yearEnd ? fmt::format("{}-12-31", *q.yearEnd) : std::string();
      if (!to.empty() && from > to) return {};
      years = fmt::format("&publicationDateOrYear={}:{}", from, to);
    } else if (q.yearStart || q.yearEnd) {
      years = fmt::format("&year={}-{}", q.yearStart ? std::to_string(*q.yearStart) : "",
                          q.yearEnd ? std::to_string(*q.yearEnd) : "");
    }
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

  std::vector<Paper> linked(const LinkQuery& q, const SourceSettings& s) const override { return batchLinks(q, s); }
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
                                 .make = [] { return std::make_unique<SemanticScholarSource>(); },
                                 .followsLinks = true});

}  // namespace
}  // namespace quillory
