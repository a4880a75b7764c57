// PubMed adapter over NCBI's E-utilities: esearch (JSON) for the ids in relevance order, then
// efetch (XML) for the records, whose structured abstracts esummary would not give.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <pugixml.hpp>

#include <algorithm>
#include <future>
#include <map>
#include <nlohmann/json.hpp>

#include "sources/http_fetch.hpp"
#include "sources/json_answer.hpp"
#include "sources/source.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace quillory {
namespace {

// Searches in two steps: searchIds asks for PMIDs in relevance order, then search fetches the
// records in batches and parses their XML. toPaper maps one record, and a map keyed by PMID joins
// the records back to the order of the ids. Both steps add identity to their addresses and run
// under the same source settings, so they share one pacing queue. A failed request, a refused
// query or an unexpected document throws, and papers from other batches are then lost with it.
const std::string kName = "PubMed";
// Ids per efetch request, short of the length at which NCBI asks for POST instead.
constexpr std::size_t kFetchBatch = 200;

// NCBI asks every caller to name its tool and a contact; a key raises the allowance.
std::string identity(const SourceSettings& s) {
  // Starts with '&', so the result can only follow an address that already has a parameter.
  std::string q = "&tool=quillory";
  if (!s.contactEmail.empty()) q += "&email=" + urlEncode(s.contactEmail);
  if (!s.key.empty()) q += "&api_key=" + urlEncode(s.key);
  return q;
}

// The text of an element with its inline markup (<i>, <sup>, <b>) flattened.
void appendText(const pugi::xml_node& node, std::string& out, int depth = 0) {
  for (auto c : node.children()) {
    // Pieces are joined without a space, so "H<sub>2</sub>O" reads "H2O". Comments are skipped,
    // and the depth limit bounds the recursion: elements nested deeper than that lose their text.
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
    else if (c.type() == pugi::node_element && depth < 16) appendText(c, out, depth + 1);
  }
}

std::string textOf(const pugi::xml_node& node) {
  std::string out;
  appendText(node, out);
  // Spaces are collapsed only after joining, because blanks at the edge of one piece may be the
  // only gap between two words.
  return collapseSpace(out);
}

std::optional<int> leadingYear(const std::string& s) {
  // The digit check keeps std::stoi from throwing. "2022 Jan-Feb" gives 2022, while "Winter 2020"
  // gives nothing.
  if (s.size() < 4 || !std::all_of(s.begin(), s.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoi(s.substr(0, 4));
}

// MEDLINE shortens the last page ("113-9" for 113-119); the archive and merging want it whole.
std::string wholePages(const std::string& pages) {
  // Whatever does not fit the shortened form comes back unchanged. A single page has no dash and
  // ends here.
  auto dash = pages.find('-');
  if (dash == std::string::npos) return pages;
  auto first = pages.substr(0, dash), last = pages.substr(dash + 1);
  auto digitsFrom = [](const std::string& s) { return s.find_first_of("0123456789"); };
  auto fd = digitsFrom(first), ld = digitsFrom(last);
  // The last page must be digits throughout, which leaves "S1-S9" and lists such as "113-9, 120"
  // alone. An empty last page fails the test too.
  if (fd == std::string::npos || ld != 0 || last.find_first_not_of("0123456789") != std::string::npos) return pages;
  auto prefix = first.substr(0, fd), number = first.substr(fd);
  // A last page as long as the first is already whole, as in "113-119".
  if (number.find_first_not_of("0123456789") != std::string::npos || last.size() >= number.size()) return pages;
  // The missing leading digits come from the first page: for "113-9" the number is "113", its
  // first 3 - 1 = 2 digits are "11", and the result is "113-119". A letter prefix is repeated, so
  // "e113-9" becomes "e113-e119".
  return first + "-" + prefix + number.substr(0, number.size() - last.size()) + last;
}

Paper toPaper(const pugi::xml_node& article) {
  Paper p;
  auto citation = article.child("MedlineCitation");
  auto a = citation.child("Article");
  p.pmid = trim(citation.child_value("PMID"));
  p.title = textOf(a.child("ArticleTitle"));
  if (p.title.empty()) p.title = textOf(a.child("VernacularTitle"));
  // MEDLINE ends every title with a full stop that the other sources do not print.
  if (p.title.size() > 1 && p.title.back() == '.' && p.title[p.title.size() - 2] != '.') p.title.pop_back();

  std::string abstract;
  // A structured abstract has one AbstractText per section. Each label is kept in front of its
  // text, as in "METHODS: We measured", and the sections are joined with a space.
  for (auto part : a.child("Abstract").children("AbstractText")) {
    auto text = textOf(part);
    if (text.empty()) continue;
    std::string label = collapseSpace(part.attribute("Label").value());
    if (!abstract.empty()) abstract.push_back(' ');
    abstract += label.empty() ? text : label + ": " + text;
  }
  p.abstract = abstract;

  for (auto au : a.child("AuthorList").children("Author")) {
    std::string name;
    // A group author has a single name; a person's is put together as forename, then surname, with
    // initials standing in for a missing forename.
    if (auto collective = textOf(au.child("CollectiveName")); !collective.empty()) {
      name = collective;
    } else {
      auto last = textOf(au.child("LastName"));
      auto first = textOf(au.child("ForeName"));
      if (first.empty()) first = textOf(au.child("Initials"));
      name = first.empty() ? last : first + " " + last;
    }
    if (!name.empty()) p.authors.push_back(name);
  }

  auto journal = a.child("Journal");
  if (auto title = textOf(journal.child("Title")); !title.empty()) p.venue = title;
  auto issue = journal.child("JournalIssue");
  p.volume = textOf(issue.child("Volume"));
  p.issue = textOf(issue.child("Issue"));
  auto pubDate = issue.child("PubDate");
  // The dates are tried from the issue's plain year to its free-text date to the article's
  // electronic date, each only if no year was found before.
  p.year = leadingYear(textOf(pubDate.child("Year")));
  if (!p.year) p.year = leadingYear(textOf(pubDate.child("MedlineDate")));  // "2022 Jan-Feb"
  if (!p.year) p.year = leadingYear(textOf(a.child("ArticleDate").child("Year")));
  p.pages = wholePages(textOf(a.child("Pagination").child("MedlinePgn")));

  // The DOI is chosen by its type, never by its place in the list.
  for (auto id : article.child("PubmedData").child("ArticleIdList").children("ArticleId")) {
    std::string type = id.attribute("IdType").value();
    auto value = textOf(id);
    // The first non-empty DOI wins, and a "pmc" value counts only if it starts with "PMC". The
    // ELocationID elements are consulted only when this list gave no DOI.
    if (type == "doi" && !p.doi && !value.empty()) p.doi = normaliseDoi(value);
    else if (type == "pmc" && p.pmcid.empty() && value.rfind("PMC", 0) == 0) p.pmcid = value;
  }
  if (!p.doi)
    for (auto loc : a.children("ELocationID"))
      if (std::string(loc.attribute("EIdType").value()) == "doi")
        if (auto value = textOf(loc); !value.empty()) p.doi = normaliseDoi(value);

  // Must run before the address is built, as the PMID becomes part of its path. A PMID with
  // anything but digits is cleared, and search then leaves the record out.
  if (p.pmid.find_first_not_of("0123456789") != std::string::npos) p.pmid.clear();
  if (!p.pmid.empty()) p.url = "https://pubmed.ncbi.nlm.nih.gov/" + p.pmid + "/";
  else if (p.doi) p.url = "https://doi.org/" + *p.doi;
  // A PubMed Central copy is open full text.
  if (!p.pmcid.empty() && p.pmcid.find_first_not_of("PMC0123456789") == std::string::npos)
    p.pdfUrl = "https://pmc.ncbi.nlm.nih.gov/articles/" + p.pmcid + "/";
  p.sources = {kName};
  return p;
}

// The records of `ids` by efetch, `perRequest` ids a request, all requests at once.
std::map<std::string, Paper> fetchArticles(const std::vector<std::string>& ids, std::size_t perRequest,
                                           const SourceSettings& s) {
  std::map<std::string, Paper> byId;
  std::vector<std::string> urls;
  for (std::size_t start = 0; start < ids.size(); start += perRequest) {
    const auto first = ids.begin() + static_cast<long>(start);
    const auto last = ids.begin() + static_cast<long>(std::min(ids.size(), start + perRequest));
    urls.push_back(fmt::format("{}/efetch.fcgi?db=pubmed&id={}&rettype=abstract&retmode=xml{}", s.baseUrl,
                               fmt::join(first, last, ","), identity(s)));
  }
  for (const auto& r : httpGetAll(urls, s)) {
    checkStatus(r);
    pugi::xml_document doc;
    if (!doc.load_buffer(r.body.data(), r.body.size())) throw SourceError("answer was not the expected XML");
    auto root = doc.document_element();
    if (std::string_view(root.name()) != "PubmedArticleSet") {
      if (auto error = textOf(root.child("ERROR")); !error.empty()) throw SourceError("query refused: " + error);
      throw SourceError("answer was not the expected XML");
    }
    for (auto article : root.children("PubmedArticle")) {
      auto p = toPaper(article);
      if (!p.title.empty() && !p.pmid.empty()) byId.emplace(p.pmid, std::move(p));
    }
  }
  return byId;
}

bool isPmid(const std::string& id) {
  return !id.empty() && id.size() <= 20 && id.find_first_not_of("0123456789") == std::string::npos;
}

// Seeds (and linked PMIDs) per ELink and efetch request: short addresses, small answers.
constexpr std::size_t kLinkBatch = 50;

// For each PMID linked to a seed, the seeds it is linked to, by ELink's `linkname` (one set of
// links per id: each is sent as an id parameter of its own).
void elink(const std::vector<const Seed*>& seeds, const char* linkname, const SourceSettings& s,
           std::map<std::string, std::vector<long long>>& out) {
  std::vector<std::string> urls;
  for (std::size_t start = 0; start < seeds.size(); start += kLinkBatch) {
    std::string url =
        fmt::format("{}/elink.fcgi?dbfrom=pubmed&db=pubmed&linkname={}&retmode=json", s.baseUrl, linkname);
    for (std::size_t i = start; i < std::min(seeds.size(), start + kLinkBatch); ++i) url += "&id=" + seeds[i]->pmid;
    urls.push_back(url + identity(s));
  }
  std::map<std::string, long long> seedOf;
  for (const auto* seed : seeds) seedOf.emplace(seed->pmid, seed->id);
  for (const auto& r : httpGetAll(urls, s)) {
    checkStatus(r);
    const auto doc = jsonAnswer(r.body);  // held: the loop reads into it
    for (const auto& set : arrayAt(doc, "linksets")) {
      if (!set.is_object() || !set.contains("ids") || !set["ids"].is_array() || set["ids"].empty()) continue;
      const auto& from = set["ids"][0];
      auto seed = seedOf.find(from.is_string() ? from.get<std::string>() : from.dump());
      if (seed == seedOf.end() || !set.contains("linksetdbs") || !set["linksetdbs"].is_array()) continue;
      for (const auto& db : set["linksetdbs"]) {
        if (!db.is_object() || textAt(db, "linkname") != linkname || !db.contains("links") || !db["links"].is_array())
          continue;
        for (const auto& id : db["links"]) {
          auto pmid = id.is_string() ? id.get<std::string>() : id.dump();
          if (isPmid(pmid)) out[pmid].push_back(seed->second);
        }
      }
    }
  }
}

std::vector<Paper> pubmedLinks(const LinkQuery& q, const SourceSettings& s) {
  std::vector<const Seed*> seeds;
  for (const auto& seed : q.seeds)
    if (isPmid(seed.pmid)) seeds.push_back(&seed);
  if (seeds.empty()) return {};
  std::map<std::string, std::vector<long long>> refs, cited;
  auto refsAsked = std::async(std::launch::async, [&] {
    if (q.references) elink(seeds, "pubmed_pubmed_refs", s, refs);
  });
  if (q.citations) elink(seeds, "pubmed_pubmed_citedin", s, cited);
  refsAsked.get();
  std::vector<std::string> ids;
  for (const auto* links : {&refs, &cited})
    for (const auto& [pmid, from] : *links) ids.push_back(pmid);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // Only about as many as the snowball keeps, those linked to most seeds first: a seed cited
  // thousands of times would otherwise cost thousands of fetches.
  if (q.wanted > 0 && ids.size() > static_cast<std::size_t>(q.wanted)) {
    const auto links = [&](const std::string& pmid) {
      std::size_t n = 0;
      for (const auto* found : {&refs, &cited})
        if (auto it = found->find(pmid); it != found->end()) n += it->second.size();
      return n;
    };
    std::stable_sort(ids.begin(), ids.end(), [&](const auto& a, const auto& b) { return links(a) > links(b); });
    ids.resize(static_cast<std::size_t>(q.wanted));
  }
  auto records = fetchArticles(ids, kLinkBatch, s);
  std::vector<Paper> out;
  for (auto& [pmid, p] : records) {
    if (auto r = refs.find(pmid); r != refs.end()) p.referencedBy = r->second;
    if (auto c = cited.find(pmid); c != cited.end()) p.citing = c->second;
    out.push_back(std::move(p));
  }
  return out;
}

// "YYYY/MM/DD", the form E-utilities read dates in.
std::string pubmedDay(std::int64_t t) {
  auto day = utcDay(t);
  std::replace(day.begin(), day.end(), '-', '/');
  return day;
}

class PubMedSource : public Source {
 public:
  std::vector<Paper> search(const SourceQuery& q, const SourceSettings& s) const override {
    auto ids = searchIds(q, s);
    auto byId = fetchArticles(ids, kFetchBatch, s);
    // efetch need not keep the order asked for; esearch's order is the relevance.
    std::vector<Paper> papers;
    for (const auto& id : ids)
      if (auto it = byId.find(id); it != byId.end()) papers.push_back(std::move(it->second));
    rankInOrder(papers);
    return papers;
  }

  std::vector<Paper> linked(const LinkQuery& q, const SourceSettings& s) const override { return pubmedLinks(q, s); }

 private:
  static std::vector<std::string> searchIds(const SourceQuery& q, const SourceSettings& s) {
    std::string term = q.text;
    if (q.author) term += " AND " + *q.author + "[au]";
    std::string dates;
    // Both ends are required once either is given.
    if (q.since) {
      // A re-run asks by the date a record entered PubMed; the years move into the term.
      if (q.yearStart || q.yearEnd)
        term =
            fmt::format("({}) AND {}:{}[dp]", term, q.yearStart.value_or(1800), q.yearEnd.value_or(currentYear() + 1));
      dates = fmt::format("&datetype=edat&mindate={}&maxdate={}", pubmedDay(*q.since), pubmedDay(nowSeconds() + 86400));
    } else if (q.yearStart || q.yearEnd) {
      dates = fmt::format("&datetype=pdat&mindate={}&maxdate={}", q.yearStart.value_or(1800),
                          q.yearEnd.value_or(currentYear() + 1));
    }
    const int wanted = std::min(10000, std::max(1, q.wanted));
    auto r =
        httpGet(fmt::format("{}/esearch.fcgi?db=pubmed&term={}&retmode=json&retmax={}&retstart=0&sort=relevance{}{}",
                            s.baseUrl, urlEncode(term), wanted, dates, identity(s)),
                s);
    checkStatus(r);
    auto doc = jsonAnswer(r.body);
    const auto& result = objectAt(doc, "esearchresult");
    if (auto refusal = textAt(result, "ERROR"); !refusal.empty())
      throw SourceError("query refused: " + collapseSpace(refusal));
    std::vector<std::string> ids;
    for (const auto& id : arrayAt(result, "idlist")) {
      if (!id.is_string()) continue;
      auto text = id.get<std::string>();
      if (!text.empty() && text.size() <= 20 && text.find_first_not_of("0123456789") == std::string::npos)
        ids.push_back(text);
      if (static_cast<int>(ids.size()) >= wanted) break;
    }
    return ids;
  }
};

// NCBI allows three requests a second without a key and ten with one.
const SourceRegistrar registrar({.id = "pubmed",
                                 .displayName = kName,
                                 .defaultUrl = "https://eutils.ncbi.nlm.nih.gov/entrez/eutils",
                                 .order = 30,
                                 .takesKey = true,
                                 .pacing =
                                     [](bool hasKey, bool) {
                                       return Pacing{hasKey ? 100 : 334, 0};
                                     },
                                 .make = [] { return std::make_unique<PubMedSource>(); },
                                 .followsLinks = true});

}  // namespace
}  // namespace quillory
