// Crossref adapter: GET {base}/works with query, publication date filters and offset paging.
#include <fmt/format.h>

#include <fmt/ranges.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "sources/http_fetch.hpp"
#include "sources/json_answer.hpp"
#include "sources/source.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace quillory {
namespace {

const std::string kName = "Crossref";

constexpr const char* kSelect =
    "DOI,title,author,container-title,issued,published,is-referenced-by-count,abstract,URL,volume,issue,page";
// Crossref serves offsets up to ten thousand; deeper pages need a cursor, which no search reaches.
constexpr int kMaxOffset = 10000;

// Titles and container titles are arrays, with markup such as <i> or <sub> in them.
std::string firstOf(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return {};
  for (const auto& v : *it)
    if (v.is_string())
      if (auto text = plainText(v.get<std::string>()); !text.empty()) return text;
  return {};
}

// Dates are partial: [[2015, 5, 27]], [[2015]] or [[null]].
std::optional<int> yearOf(const nlohmann::json& w, const char* key) {
  auto d = w.find(key);
  if (d == w.end() || !d->is_object()) return std::nullopt;
  auto parts = d->find("date-parts");
  if (parts == d->end() || !parts->is_array() || parts->empty() || !(*parts)[0].is_array() || (*parts)[0].empty())
    return std::nullopt;
  const auto& y = (*parts)[0][0];
  if (y.is_number_integer()) return y.get<int>();
  return std::nullopt;
}

Paper toPaper(const nlohmann::json& w) {
  Paper p;
  p.title = firstOf(w, "title");
  if (auto a = w.find("author"); a != w.end() && a->is_array())
    for (const auto& au : *a) {
      if (!au.is_object()) continue;
      auto name = collapseSpace(textAt(au, "given") + " " + textAt(au, "family"));
      if (name.empty()) name = collapseSpace(textAt(au, "name"));  // organisations
      if (!name.empty()) p.authors.push_back(name);
    }
  p.year = yearOf(w, "issued");
  if (!p.year) p.year = yearOf(w, "published");
  p.citations = integerAt(w, "is-referenced-by-count");
  p.abstract = plainText(textAt(w, "abstract"));  // JATS
  if (auto venue = firstOf(w, "container-title"); !venue.empty()) p.venue = venue;
  if (auto doi = textAt(w, "DOI"); !doi.empty()) p.doi = normaliseDoi(doi);
  p.url = textAt(w, "URL");
  if (p.url.empty() && p.doi) p.url = "https://doi.org/" + *p.doi;
  p.volume = collapseSpace(textAt(w, "volume"));
  p.issue = collapseSpace(textAt(w, "issue"));
  p.pages = collapseSpace(textAt(w, "page"));
  // Its full-text links are publishers' text-mining links, not open copies: Unpaywall or the
  // other sources supply the PDF.
  p.sources = {kName};
  return p;
}

// DOIs in one filter of a look-up: short addresses, one page of answer.
constexpr std::size_t kDoiBatch = 50;

// A work named in a seed's reference list, as far as the list describes it: always its DOI,
// often no title (the other sources' records of the DOI, or byDoi, fill it in).
std::optional<Paper> referenceOf(const nlohmann::json& ref, long long seed) {
  if (!ref.is_object()) return std::nullopt;
  auto doi = normaliseDoi(textAt(ref, "DOI"));
  if (doi.empty()) return std::nullopt;
  Paper p;
  p.doi = doi;
  p.url = "https://doi.org/" + doi;
  p.title = plainText(textAt(ref, "article-title"));
  if (auto author = collapseSpace(textAt(ref, "author")); !author.empty()) p.authors.push_back(author);
  // "2019", or "2019a" where a reference list tells two works of a year apart.
  if (auto year = textAt(ref, "year"); year.size() >= 4 && year.find_first_not_of("0123456789") >= 4)
    p.year = std::stoi(year.substr(0, 4));
  if (auto venue = plainText(textAt(ref, "journal-title")); !venue.empty()) p.venue = venue;
  p.referencedBy = {seed};
  p.sources = {kName};
  return p;
}

class CrossrefLookup {
 public:
  explicit CrossrefLookup(const SourceSettings& s) : s_(s) {
    if (!s.key.empty()) headers_.push_back("Crossref-Plus-API-Token: Bearer " + s.key);
  }

  // The works with these DOIs, `select`ed, a batch of DOIs a request.
  std::vector<nlohmann::json> works(const std::vector<std::string>& dois, const char* select) const {
    auto head = s_.baseUrl + "/works?filter=";
    auto tail = fmt::format("&select={}&rows={}", urlEncode(select), kDoiBatch);
    if (!s_.contactEmail.empty()) tail += "&mailto=" + urlEncode(s_.contactEmail);
    std::vector<std::string> values;
    for (const auto& doi : dois) values.push_back("doi%3A" + urlEncode(doi));
    std::vector<std::string> urls;
    for (const auto& batch : batches(values, kDoiBatch, kLongestUrl - head.size() - tail.size(), 3))
      urls.push_back(fmt::format("{}{}{}", head, fmt::join(batch, "%2C"), tail));
    std::vector<nlohmann::json> out;
    for (const auto& r : httpGetAll(urls, s_, headers_)) {
      checkStatus(r);
      const auto doc = jsonAnswer(r.body);  // held: the loop reads into it
      for (const auto& w : arrayAt(objectAt(doc, "message"), "items"))
        if (w.is_object()) out.push_back(w);
    }
    return out;
  }

 private:
  const SourceSettings& s_;
  std::vector<std::string> headers_;
};

// The reference lists of the seeds with a DOI: Crossref knows what a work cites, not what cites it.
std::vector<Paper> crossrefReferences(const LinkQuery& q, const SourceSettings& s) {
  if (!q.references) return {};
  std::map<std::string, long long> seedOf;
  std::vector<std::string> dois;
  for (const auto& seed : q.seeds)
    if (!seed.doi.empty() && seedOf.emplace(seed.doi, seed.id).second) dois.push_back(seed.doi);
  std::vector<Paper> out;
  for (const auto& w : CrossrefLookup(s).works(dois, "DOI,reference")) {
    auto seed = seedOf.find(normaliseDoi(textAt(w, "DOI")));
    auto refs = w.find("reference");
    if (seed == seedOf.end() || refs == w.end() || !refs->is_array()) continue;
    for (const auto& ref : *refs)
      if (auto p = referenceOf(ref, seed->second)) out.push_back(std::move(*p));
  }
  return out;
}

class CrossrefSource : public Source {
 public:
  std::vector<Paper> search(const SourceQuery& q, const SourceSettings& s) const override {
    std::string params = "query=" + urlEncode(q.text);
    std::string filter;
    if (q.yearStart) filter += fmt::format("from-pub-date:{}-01-01", *q.yearStart);
    if (q.yearEnd) filter += fmt::format("{}until-pub-date:{}-12-31", filter.empty() ? "" : ",", *q.yearEnd);
    // A re-run: the works Crossref indexed (added or changed) since then.
    if (q.since) filter += fmt::format("{}from-index-date:{}", filter.empty() ? "" : ",", utcDay(*q.since));
    if (!filter.empty()) params += "&filter=" + urlEncode(filter);
    if (q.author) params += "&query.author=" + urlEncode(*q.author);
    params += "&select=" + urlEncode(kSelect);
    if (!s.contactEmail.empty()) params += "&mailto=" + urlEncode(s.contactEmail);
    std::vector<std::string> headers;
    if (!s.key.empty()) headers.push_back("Crossref-Plus-API-Token: Bearer " + s.key);

    const int wanted = std::max(1, q.wanted);
    // Every page at once, by offset; the source's pacing spaces their starts.
    std::vector<std::string> urls;
    std::vector<int> asked;
    for (int offset = 0; offset < wanted && offset <= kMaxOffset;) {
      const int rows = std::min(100, wanted - offset);
      urls.push_back(fmt::format("{}/works?{}&rows={}&offset={}", s.baseUrl, params, rows, offset));
      asked.push_back(rows);
      offset += rows;
    }
    std::vector<Paper> papers;
    auto answers = httpGetAll(urls, s, headers);
    for (std::size_t i = 0; i < answers.size(); ++i) {
      const auto& r = answers[i];
      checkStatus(r);
      auto doc = jsonAnswer(r.body);
      const auto& items = arrayAt(objectAt(doc, "message"), "items");
      for (const auto& w : items) {
        if (!w.is_object()) continue;
        auto p = toPaper(w);
        if (!p.title.empty()) papers.push_back(std::move(p));
      }
      if (static_cast<int>(items.size()) < asked[i]) break;
    }
    rankInOrder(papers);
    return papers;
  }

  std::vector<Paper> linked(const LinkQuery& q, const SourceSettings& s) const override {
    return crossrefReferences(q, s);
  }

  std::vector<Paper> byDoi(const std::vector<std::string>& dois, const SourceSettings& s) const override {
    std::vector<Paper> out;
    for (const auto& w : CrossrefLookup(s).works(dois, kSelect))
      if (auto p = toPaper(w); !p.title.empty()) out.push_back(std::move(p));
    return out;
  }
};

// Its terms since December 2025 for list queries: one a second, one at a time, in the public
// pool; three a second, three at a time, for callers who give a contact address.
const SourceRegistrar registrar({.id = "crossref",
                                 .displayName = kName,
                                 .defaultUrl = "https://api.crossref.org",
                                 .order = 50,
                                 .takesKey = true,
                                 .pacing =
                                     [](bool, bool hasContact) {
                                       return hasContact ? Pacing{334, 3} : Pacing{1000, 1};
                                     },
                                 .make = [] { return std::make_unique<CrossrefSource>(); },
                                 .followsLinks = true,
                                 .fillsByDoi = true});

}  // namespace
}  // namespace quillory
