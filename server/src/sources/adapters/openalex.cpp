// OpenAlex adapter: GET {base}/works with search, year and author filters; JSON answers.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "sources/http_fetch.hpp"
#include "sources/json_answer.hpp"
#include "sources/source.hpp"
#include "util/text.hpp"

namespace quillory {
namespace {

// Turns one query into numbered page requests, fetches them together and maps each JSON work to a
// Paper. search builds the addresses, httpGetAll hands the answers back in page order, and toPaper
// converts each work with the help of rebuildAbstract, landingPage and readVersions. Inside
// toPaper the order counts: the record's own DOI is set first, readVersions may then replace it,
// and only afterwards does it serve as a fallback address. No state is kept between searches; the
// settings arrive with each call.
const std::string kName = "OpenAlex";

// OpenAlex ships abstracts as word -> positions; rebuild the running text. The words are the
// publisher's text as it came, entities, tags and escaped tags included.
std::string rebuildAbstract(const nlohmann::json& index) {
  if (!index.is_object()) return {};
  // The map sorts the words by position, so {"model": [1], "A": [0, 2]} becomes "A model A". A gap
  // in the positions leaves no blank, and if two words claim one position the later key wins.
  std::map<long, std::string> words;
  for (auto it = index.begin(); it != index.end(); ++it) {
    if (!it->is_array()) continue;
    // Negative positions, those from 100000 up and those that are not whole numbers are dropped
    // one by one; the rest of the abstract survives.
    for (const auto& pos : *it)
      if (pos.is_number_integer() && pos.get<long>() >= 0 && pos.get<long>() < 100000)
        words[pos.get<long>()] = it.key();
  }
  std::string text;
  for (const auto& [pos, word] : words) {
    if (!text.empty()) text.push_back(' ');
    text += word;
  }
  // Markup is handled on the joined text because a tag with attributes contains spaces and can be
  // split over several words of the index.
  return htmlText(text);
}

// Some repositories' landing pages come with their query's '&' written as "&amp;".
std::string landingPage(const nlohmann::json& location) {
  auto url = textAt(location, "landing_page_url");
  // Only "amp;" is erased and the search resumes after the '&', so exactly one level is undone:
  // "a&amp;amp;b" becomes "a&amp;b", not "a&b".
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
    // The first arXiv copy wins. 14 is the length of "arxiv.org/abs/", so the substring starts at
    // the id itself.
    if (auto pos = landing.find("arxiv.org/abs/"); pos != std::string::npos && p.arxivId.empty())
      p.arxivId = stripArxivVersion(landing.substr(pos + 14));
    // This skip has to come after the arXiv check, since an arxiv.org/abs address holds no doi.org
    // part and would never reach it.
    if (landing.find("doi.org/10.") == std::string::npos) continue;
    auto doi = normaliseDoi(landing.substr(landing.find("doi.org/") + 8));
    auto version = textAt(loc, "version");
    // The first DOI of each kind is kept; copies with another version value, or none, are ignored.
    if (version == "publishedVersion" && published.empty()) published = doi;
    else if (version == "submittedVersion" && preprint.empty()) preprint = doi;
  }
  // The record's own DOI may be the preprint's, so it is replaced only when both kinds were found
  // and differ.
  if (!published.empty() && !preprint.empty() && published != preprint) p.doi = published;
  // Uses p.doi as the line above left it. Published 10.1/a with preprint 10.2/b gives doi 10.1/a
  // and preprintDoi 10.2/b; a lone preprint whose DOI is already p.doi is not recorded a second
  // time.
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

// What a snowball's requests select: the fields toPaper reads, and the works each one cites.
constexpr const char* kSelect =
    "id,doi,title,display_name,authorships,publication_year,cited_by_count,ids,locations,primary_location,"
    "best_oa_location,open_access,abstract_inverted_index,biblio,referenced_works";
// OpenAlex takes at most 50 values in one OR filter.
constexpr std::size_t kOrValues = 50;
constexpr int kCitingPerPage = 100;
// Room in an address for a cursor, which OpenAlex does not bound.
constexpr std::size_t kCursorRoom = 400;

std::vector<std::string> referencedWorks(const nlohmann::json& w) {
  std::vector<std::string> out;
  if (auto r = w.find("referenced_works"); r != w.end() && r->is_array())
    for (const auto& id : *r)
      if (id.is_string())
        if (auto work = workId(id.get<std::string>()); !work.empty()) out.push_back(work);
  return out;
}

// One snowball's calls to OpenAlex: the seeds' records (by id, or by DOI for seeds without an
// OpenAlex id), the works they cite, and the works citing them, cursor page by cursor page.
class OpenAlexLinks {
 public:
  OpenAlexLinks(const LinkQuery& q, const SourceSettings& s) : q_(q), s_(s) {}

  std::vector<Paper> run() {
    std::vector<std::string> known, byDoi;
    for (const auto& seed : q_.seeds) {
      if (!seed.openalexId.empty()) seedOf_[seed.openalexId] = seed.id;
      else if (!seed.doi.empty()) byDoi.push_back(urlEncode(seed.doi));
    }
    // The citing works of seeds known by id are asked at once, beside the look-ups.
    std::future<std::vector<Paper>> citingKnown;
    if (q_.citations)
      citingKnown = std::async(std::launch::async, [this, seeds = seedOf_] { return citingWorks(seeds); });
    for (const auto& [work, id] : seedOf_) known.push_back(work);
    std::vector<nlohmann::json> records;
    {
      std::vector<std::string> urls;
      if (q_.references) urls = filterUrls("openalex", known, "id,doi,referenced_works", "50");
      auto doiUrls = filterUrls("doi", byDoi, "id,doi,referenced_works", "50");
      urls.insert(urls.end(), doiUrls.begin(), doiUrls.end());
      records = works(urls);
    }
    auto learnt = readSeeds(records);
    std::vector<Paper> papers;
    std::future<std::vector<Paper>> citingFound;
    if (q_.citations && !learnt.empty())
      citingFound = std::async(std::launch::async, [this, learnt] { return citingWorks(learnt); });
    if (q_.references) papers = references();
    for (auto* f : {&citingKnown, &citingFound}) {
      if (!f->valid()) continue;
      auto more = f->get();
      papers.insert(papers.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return papers;
  }

 private:
  std::string prefix(const std::string& filter) const { return s_.baseUrl + "/works?filter=" + filter + "%3A"; }
  std::string suffix(const char* select, const char* perPage) const {
    auto out = fmt::format("&select={}&per_page={}", urlEncode(select), perPage);
    if (!s_.key.empty()) out += "&api_key=" + urlEncode(s_.key);
    return out;
  }

  // One address per batch of `values` (already encoded) in the filter `name`.
  std::vector<std::string> filterUrls(const std::string& name, const std::vector<std::string>& values,
                                      const char* select, const char* perPage) const {
    const auto head = prefix(name), tail = suffix(select, perPage);
    std::vector<std::string> urls;
    for (const auto& batch : batches(values, kOrValues, kLongestUrl - head.size() - tail.size() - kCursorRoom, 3))
      urls.push_back(fmt::format("{}{}{}", head, fmt::join(batch, "%7C"), tail));
    return urls;
  }

  std::vector<nlohmann::json> works(const std::vector<std::string>& urls) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : httpGetAll(urls, s_)) {
      checkStatus(r);
      const auto doc = jsonAnswer(r.body);  // held: the loop reads into it
      for (const auto& w : arrayAt(doc, "results"))
        if (w.is_object()) out.push_back(w);
    }
    return out;
  }

  // Learns the seeds' OpenAlex ids and the works they cite; returns the seeds learnt by DOI.
  std::map<std::string, long long> readSeeds(const std::vector<nlohmann::json>& records) {
    std::map<std::string, long long> byDoi;
    for (const auto& seed : q_.seeds)
      if (seed.openalexId.empty() && !seed.doi.empty()) byDoi.emplace(seed.doi, seed.id);
    std::map<std::string, long long> learnt;
    for (const auto& w : records) {
      auto work = workId(trim(textAt(w, "id")));
      if (work.empty()) continue;
      auto seed = seedOf_.find(work);
      if (seed == seedOf_.end()) {
        auto doi = byDoi.find(normaliseDoi(textAt(w, "doi")));
        if (doi == byDoi.end()) continue;
        seed = seedOf_.emplace(work, doi->second).first;
        learnt.emplace(work, doi->second);
      }
      for (auto& cited : referencedWorks(w)) citedBy_[cited].insert(seed->second);
    }
    return learnt;
  }

  std::vector<Paper> references() const {
    std::vector<std::string> ids;
    for (const auto& [work, seeds] : citedBy_) ids.push_back(work);
    std::vector<Paper> out;
    for (const auto& w : works(filterUrls("openalex", ids, kSelect, "50"))) {
      auto p = toPaper(w);
      auto seeds = citedBy_.find(p.openalexId);
      if (seeds == citedBy_.end()) continue;
      p.referencedBy.assign(seeds->second.begin(), seeds->second.end());
      out.push_back(std::move(p));
    }
    return out;
  }

  // The works citing `seeds` (OpenAlex id -> seed), batch by batch at once, each batch's pages in
  // turn. The seeds come as a copy: the look-ups learn more meanwhile.
  std::vector<Paper> citingWorks(const std::map<std::string, long long>& seeds) const {
    std::vector<std::string> ids;
    for (const auto& [work, id] : seeds) ids.push_back(work);
    auto urls = filterUrls("cites", ids, kSelect, "100");
    std::vector<std::future<std::vector<Paper>>> pages;
    for (const auto& url : urls)
      pages.push_back(std::async(std::launch::async, [this, url, &seeds] { return citingPages(url, seeds); }));
    std::vector<Paper> out;
    for (auto& f : pages) {
      auto more = f.get();
      out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return out;
  }

  std::vector<Paper> citingPages(const std::string& url, const std::map<std::string, long long>& seeds) const {
    std::vector<Paper> out;
    const int mostPages = std::max(1, (q_.wanted + kCitingPerPage - 1) / kCitingPerPage);
    std::string cursor = "*";
    for (int page = 0; page < mostPages && !cursor.empty(); ++page) {
      auto r = httpGet(url + "&cursor=" + urlEncode(cursor), s_);
      checkStatus(r);
      auto doc = jsonAnswer(r.body);
      const auto& results = arrayAt(doc, "results");
      for (const auto& w : results) {
        if (!w.is_object()) continue;
        auto p = toPaper(w);
        for (const auto& cited : referencedWorks(w))
          if (auto seed = seeds.find(cited); seed != seeds.end()) p.citing.push_back(seed->second);
        if (!p.citing.empty()) out.push_back(std::move(p));
      }
      cursor.clear();
      if (auto meta = doc.find("meta"); meta != doc.end() && meta->is_object() && !results.empty())
        cursor = textAt(*meta, "next_cursor");
    }
    return out;
  }

  const LinkQuery& q_;
  const SourceSettings& s_;
  std::map<std::string, long long> seedOf_;             // OpenAlex id -> seed
  std::map<std::string, std::set<long long>> citedBy_;  // work -> the seeds citing it
};

class OpenAlexSource : public Source {
 public:
  std::vector<Paper> search(const SourceQuery& q, const SourceSettings& s) const override {
    const int perPage = std::min(100, std::max(1, q.wanted));
    std::vector<std::string> filters;
    if (q.yearStart || q.yearEnd)
      filters.push_back(fmt::format("publication_year:{}-{}", q.yearStart ? std::to_string(*q.yearStart) : "",
                                    q.yearEnd ? std::to_string(*q.yearEnd) : ""));
    if (q.author) filters.push_back("raw_author_name.search:" + *q.author);
    if (q.since) filters.push_back("from_publication_date:" + recentDay(*q.since));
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

  std::vector<Paper> linked(const LinkQuery& q, const SourceSettings& s) const override {
    return OpenAlexLinks(q, s).run();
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
                                 .make = [] { return std::make_unique<OpenAlexSource>(); },
                                 .followsLinks = true});

}  // namespace
}  // namespace quillory
