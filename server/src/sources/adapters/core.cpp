// CORE adapter: GET {base}/search/works/ with a bearer key and offset paging; JSON answers.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <set>

#include "sources/http_fetch.hpp"
#include "sources/json_answer.hpp"
#include "sources/source.hpp"
#include "util/fold.hpp"
#include "util/text.hpp"

namespace quillory {
namespace {

// Has to stand above the registrar: objects in one source file are initialised in order, and the
// registrar reads this name while it is built.
const std::string kName = "CORE";

// The user's words as plain terms: CORE's query language would read field names, quotes and
// brackets in them as syntax.
std::string plainTerms(std::string_view text) {
  std::string out;
  // A syntax character becomes a space instead of vanishing, so title:cancer turns into two words
  // and not titlecancer.
  for (char c : text)
    out.push_back(std::string_view(":\"()[]{}\\/^~*?!<>=&|").find(c) == std::string_view::npos ? c : ' ');
  return collapseSpace(out);
}

// Only the path is judged, in lower case: files/A.PDF?dl=1 passes and view.php?f=a.pdf does not.
// Without a ? or # the search gives npos, and substr then keeps the whole address.
bool looksLikePdf(const std::string& url) {
  auto lower = asciiLower(url);
  auto query = lower.find_first_of("?#");
  auto path = lower.substr(0, query);
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".pdf") == 0;
}

Paper toPaper(const nlohmann::json& w) {
  Paper p;
  p.title = collapseSpace(textAt(w, "title"));
  if (auto a = w.find("authors"); a != w.end() && a->is_array())
    for (const auto& au : *a)
      if (au.is_object())
        if (auto name = givenFirst(textAt(au, "name")); !name.empty()) p.authors.push_back(name);
  if (auto y = integerAt(w, "yearPublished")) p.year = static_cast<int>(*y);
  p.citations = integerAt(w, "citationCount");
  p.abstract = collapseSpace(textAt(w, "abstract"));
  if (auto doi = textAt(w, "doi"); !doi.empty()) p.doi = normaliseDoi(doi);
  if (auto j = w.find("journals"); j != w.end() && j->is_array() && !j->empty() && (*j)[0].is_object())
    if (auto venue = collapseSpace(textAt((*j)[0], "title")); !venue.empty()) p.venue = venue;
  // The download is CORE's own copy of the full text; a repository's file is the next best.
  if (auto download = trim(textAt(w, "downloadUrl")); !download.empty()) p.pdfUrl = download;
  // Without a download, the first address whose path ends in .pdf is taken and the others are
  // passed over.
  if (!p.pdfUrl)
    if (auto urls = w.find("sourceFulltextUrls"); urls != w.end() && urls->is_array())
      for (const auto& u : *urls)
        if (u.is_string() && looksLikePdf(u.get<std::string>())) {
          p.pdfUrl = u.get<std::string>();
          break;
        }
  // The loop has no break, so the last display link wins; if it has no url, p.url stays empty and
  // the fallback below applies.
  if (auto links = w.find("links"); links != w.end() && links->is_array())
    for (const auto& l : *links)
      if (l.is_object() && textAt(l, "type") == "display") p.url = textAt(l, "url");
  if (p.url.empty()) {
    if (auto id = integerAt(w, "id")) p.url = fmt::format("https://core.ac.uk/works/{}", *id);
    else if (p.doi) p.url = "https://doi.org/" + *p.doi;
  }
  p.sources = {kName};
  return p;
}

class CoreSource : public Source {
 public:
  std::vector<Paper> search(const SourceQuery& q, const SourceSettings& s) const override {
    std::string query = "(" + plainTerms(q.text) + ")";
    if (q.yearStart) query += fmt::format(" AND yearPublished>={}", *q.yearStart);
    if (q.yearEnd) query += fmt::format(" AND yearPublished<={}", *q.yearEnd);
    // A re-run: CORE's query language filters by the year of publication only, so the works of
    // the year shortly before then and later.
    if (q.since) query += " AND yearPublished>=" + recentDay(*q.since).substr(0, 4);
    if (q.author)
      if (auto name = plainTerms(*q.author); !name.empty()) query += " AND authors:\"" + name + "\"";
    const std::vector<std::string> headers = {"Authorization: Bearer " + s.key};

    const int wanted = std::max(1, q.wanted);
    std::vector<Paper> papers;
    // CORE holds one record per repository that has a work: keep the first of each.
    std::set<std::string> seen;
    for (int offset = 0; offset < wanted;) {
      const int limit = std::min(100, wanted - offset);
      auto url = fmt::format("{}/search/works/?q={}&limit={}&offset={}", s.baseUrl, urlEncode(query), limit, offset);
      auto r = httpGet(url, s, headers);
      checkStatus(r);
      auto doc = jsonAnswer(r.body);
      const auto& results = arrayAt(doc, "results");
      for (const auto& w : results) {
        if (!w.is_object()) continue;
        auto p = toPaper(w);
        if (p.title.empty()) continue;
        auto key =
            p.doi ? "doi:" + *p.doi : "title:" + foldForMatch(p.title) + "|" + (p.year ? std::to_string(*p.year) : "");
        if (seen.insert(key).second) papers.push_back(std::move(p));
      }
      offset += limit;
      if (static_cast<int>(results.size()) < limit) break;
      if (auto total = integerAt(doc, "totalHits"); total && offset >= *total) break;
    }
    rankInOrder(papers);
    return papers;
  }
};

// Its allowance is counted in tokens per key; one request a second keeps well inside it.
const SourceRegistrar registrar({.id = "core",
                                 .displayName = kName,
                                 .defaultUrl = "https://api.core.ac.uk/v3",
                                 .order = 60,
                                 .takesKey = true,
                                 .needsKey = true,
                                 .pacing =
                                     [](bool, bool) {
                                       // Neither argument is used, so the pace does not depend on
                                       // them.
                                       return Pacing{1000, 0};
                                     },
                                 .make = [] { return std::make_unique<CoreSource>(); }});

}  // namespace
}  // namespace quillory
