// OpenAlex adapter: GET {base}/works with search, year and author filters; JSON answers.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <map>
#include <nlohmann/json.hpp>

#include "sources/http_fetch.hpp"
#include "sources/json_answer.hpp"
#include "sources/source.hpp"
#include "util/text.hpp"

namespace quillory {
namespace {

const std::string kName = "OpenAlex";

// OpenAlex ships abstracts as word -> positions; rebuild the running text. The words are the
// publisher's text as it came, entities, tags and escaped tags included.
std::string rebuildAbstract(const nlohmann::json& index) {
  if (!index.is_object()) return {};
  std::map<long, std::string> words;
  for (auto it = index.begin(); it != index.end(); ++it) {
    if (!it->is_array()) continue;
    for (const auto& pos : *it)
      if (pos.is_number_integer() && pos.get<long>() >= 0 && pos.get<long>() < 100000)
        words[pos.get<long>()] = it.key();
  }
  std::string text;
  for (const auto& [pos, word] : words) {
    if (!text.empty()) text.push_back(' ');
    text += word;
  }
  return htmlText(text);
}

// Some repositories' landing pages come with their query's '&' written as "&amp;".
std::string landingPage(const nlohmann::json& location) {
  auto url = textAt(location, "landing_page_url");
  for (auto at = url.find("&amp;"); at != std::string::npos; at = url.find("&amp;", at + 1)) url.erase(at + 1, 4);
  return url;
}

// OpenAlex lists every copy of a work: the journal's, a repository's, a preprint server's. The
// preprint's DOI or arXiv id is what links this record with other sources' records of the
// preprint; the published version's DOI leads.
void readVersions(const nlohmann::json& w, Paper& p) {
  auto locations = w.find("locations");
  if (locations == w.end() || !locations->is_array()) return;
  std::string published, preprint;
  for (const auto& loc : *locations) {
    if (!loc.is_object()) continue;
    auto landing = landingPage(loc);
    if (auto pos = landing.find("arxiv.org/abs/"); pos != std::string::npos && p.arxivId.empty())
      p.arxivId = stripArxivVersion(landing.substr(pos + 14));
    if (landing.find("doi.org/10.") == std::string::npos) continue;
    auto doi = normaliseDoi(landing.substr(landing.find("doi.org/") + 8));
    auto version = textAt(loc, "version");
    if (version == "publishedVersion" && published.empty()) published = doi;
    else if (version == "submittedVersion" && preprint.empty()) preprint = doi;
  }
  if (!published.empty() && !preprint.empty() && published != preprint) p.doi = published;
  if (!preprint.empty() && (!p.doi || *p.doi != preprint)) p.preprintDoi = preprint;
}

// "https://openalex.org/W2741809807" -> "W2741809807"; anything else is no work id.
std::string workId(const std::string& id) {
  auto w = id.substr(id.rfind('/') == std::string::npos ? 0 : id.rfind('/') + 1);
  const bool ok = w.size() >= 2 && w.size() <= 20 && (w[0] == 'W' || w[0] == 'w') &&
                  w.find_first_not_of("0123456789", 1) == std::string::npos;
  return ok ? "W" + w.substr(1) : std::string();
}

Paper toPaper(const nlohmann::json& w) {
  Paper p;
  p.openalexId = workId(trim(textAt(w, "id")));
  p.title = htmlText(textAt(w, "title"));
  if (p.title.empty()) p.title = htmlText(textAt(w, "display_name"));
  if (auto a = w.find("authorships"); a != w.end() && a->is_array())
    for (const auto& au : *a)
      if (au.is_object() && au.contains("author") && au["author"].is_object()) {
        auto name = collapseSpace(textAt(au["author"], "display_name"));
        if (!name.empty()) p.authors.push_back(name);
      }
  if (auto y = integerAt(w, "publication_year")) p.year = static_cast<int>(*y);
  p.citations = integerAt(w, "cited_by_count");
  if (auto doi = textAt(w, "doi"); !doi.empty()) p.doi = normaliseDoi(doi);
  if (auto ids = w.find("ids"); ids != w.end() && ids->is_object()) {
    auto pmid = textAt(*ids, "pmid");
    if (auto slash = pmid.rfind('/'); slash != std::string::npos) pmid = pmid.substr(slash + 1);
    p.pmid = pmid;
    auto pmcid = textAt(*ids, "pmcid");  // "https://www.ncbi.nlm.nih.gov/pmc/articles/4052483"
    while (!pmcid.empty() && pmcid.back() == '/') pmcid.pop_back();
    pmcid = pmcid.substr(pmcid.rfind('/') + 1);
    if (!pmcid.empty()) p.pmcid = pmcid.rfind("PMC", 0) == 0 ? pmcid : "PMC" + pmcid;
  }
  readVersions(w, p);
  if (auto loc = w.find("primary_location"); loc != w.end() && loc->is_object()) {
    p.url = landingPage(*loc);
    if (auto src = loc->find("source"); src != loc->end() && src->is_object()) {
      auto venue = collapseSpace(textAt(*src, "display_name"));
      if (!venue.empty()) p.venue = venue;
    }
  }
  std::string pdf;
  if (auto best = w.find("best_oa_location"); best != w.end() && best->is_object()) pdf = textAt(*best, "pdf_url");
  if (pdf.empty())
    if (auto oa = w.find("open_access"); oa != w.end() && oa->is_object()) pdf = textAt(*oa, "oa_url");
  if (!pdf.empty()) p.pdfUrl = pdf;
  if (p.url.empty()) p.url = p.doi ? "https://doi.org/" + *p.doi : textAt(w, "id");
  if (auto abs = w.find("abstract_inverted_index"); abs != w.end()) p.abstract = rebuildAbstract(*abs);
  if (auto b = w.find("biblio"); b != w.end() && b->is_object()) {
    p.volume = textAt(*b, "volume");
    p.issue = textAt(*b, "issue");
    auto first = textAt(*b, "first_page"), last = textAt(*b, "last_page");
    p.pages = !first.empty() && !last.empty() && last != first ? first + "-" + last : first;
  }
  p.sources = {kName};
  return p;
}

class OpenAlexSource : public Source {
 public:
  std::vector<Paper> search(const SourceQuery& q, const SourceSettings& s) const override {
    const int perPage = std::min(100, std::max(1, q.wanted));
    std::vector<std::string> filters;
    if (q.yearStart || q.yearEnd)
      filters.push_back(fmt::format("publication_year:{}-{}", q.yearStart ? std::to_string(*q.yearStart) : "",
                                    q.yearEnd ? std::to_string(*q.yearEnd) : ""));
    if (q.author) filters.push_back("raw_author_name.search:" + *q.author);
    const std::string filter = fmt::format("{}", fmt::join(filters, ","));

    // Every page at once: they are numbered, and the source's pacing spaces their starts.
    const int maxPages = (q.wanted + perPage - 1) / perPage;
    std::vector<std::string> urls;
    for (int page = 1; page <= maxPages; ++page) {
      std::string url =
          fmt::format("{}/works?search={}&per_page={}&page={}", s.baseUrl, urlEncode(q.text), perPage, page);
      if (!filter.empty()) url += "&filter=" + urlEncode(filter);
      if (!s.key.empty()) url += "&api_key=" + urlEncode(s.key);
      urls.push_back(std::move(url));
    }
    std::vector<Paper> papers;
    for (const auto& r : httpGetAll(urls, s)) {
      checkStatus(r);
      auto doc = jsonAnswer(r.body);
      const auto& results = arrayAt(doc, "results");
      for (const auto& w : results) {
        if (!w.is_object()) continue;
        auto p = toPaper(w);
        if (p.title.empty()) continue;
        papers.push_back(std::move(p));
        if (static_cast<int>(papers.size()) >= q.wanted) break;
      }
      if (static_cast<int>(results.size()) < perPage || static_cast<int>(papers.size()) >= q.wanted) break;
    }
    rankInOrder(papers);
    return papers;
  }
};

// Its hard cap is 100 requests a second; the daily allowance is spent per search, not paced.
const SourceRegistrar registrar({.id = "openalex",
                                 .displayName = kName,
                                 .defaultUrl = "https://api.openalex.org",
                                 .order = 10,
                                 .takesKey = true,
                                 .pacing =
                                     [](bool, bool) {
                                       return Pacing{10, 0};
                                     },
                                 .make = [] { return std::make_unique<OpenAlexSource>(); }});

}  // namespace
}  // namespace quillory
