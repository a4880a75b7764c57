// arXiv adapter: GET {base}/query, Atom answers in both the older (per-element namespaces,
// titled links) and the newer (root namespaces, bare links) layouts.
#include <fmt/format.h>
#include <pugixml.hpp>

#include <cstring>

#include "sources/http_fetch.hpp"
#include "sources/source.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace quillory {
namespace {

const std::string kName = "arXiv";

// Element names are compared without their namespace prefix, because the prefix is the
// document's choice and has moved between the two layouts.
const char* localName(const pugi::xml_node& n) {
  const char* name = n.name();
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

pugi::xml_node child(const pugi::xml_node& parent, const char* name) {
  for (auto c : parent.children())
    if (c.type() == pugi::node_element && std::strcmp(localName(c), name) == 0) return c;
  return {};
}

// pugixml passes bytes through unchecked; collapseSpace also makes the text valid UTF-8.
std::string text(const pugi::xml_node& parent, const char* name) {
  return collapseSpace(child(parent, name).child_value());
}

Paper toPaper(const pugi::xml_node& e) {
  Paper p;
  p.title = text(e, "title");
  p.abstract = text(e, "summary");
  std::string id = text(e, "id");
  if (auto pos = id.find("/abs/"); pos != std::string::npos) p.arxivId = stripArxivVersion(id.substr(pos + 5));
  auto published = text(e, "published");
  if (published.size() >= 4 && std::isdigit(static_cast<unsigned char>(published[0])))
    p.year = std::stoi(published.substr(0, 4));
  for (auto c : e.children()) {
    if (c.type() != pugi::node_element) continue;
    std::string_view ln = localName(c);
    if (ln == "author") {
      auto name = text(c, "name");
      if (!name.empty()) p.authors.push_back(name);
    } else if (ln == "link") {
      std::string href = c.attribute("href").value();
      std::string rel = c.attribute("rel").value();
      if (href.find("/pdf/") != std::string::npos) p.pdfUrl = href;
      else if (href.find("/abs/") != std::string::npos || rel == "alternate") p.url = href;
    }
  }
  // arXiv's own DOI for the preprint; the one it reports is the published version's.
  if (!p.arxivId.empty()) p.preprintDoi = normaliseDoi("10.48550/arXiv." + p.arxivId);
  if (auto doi = text(e, "doi"); !doi.empty()) p.doi = normaliseDoi(doi);
  if (auto ref = text(e, "journal_ref"); !ref.empty()) p.venue = ref;
  if (p.url.empty()) p.url = id;
  p.sources = {kName};
  return p;
}

class ArxivSource : public Source {
 public:
  std::vector<Paper> search(const SourceQuery& q, const SourceSettings& s) const override {
    std::string sq;
    for (const auto& word : splitList(q.text, ' ')) sq += (sq.empty() ? "all:" : " AND all:") + word;
    if (q.author) {
      for (const auto& word : splitList(*q.author, ' ')) sq += " AND au:" + word;
    }
    if (q.yearStart || q.yearEnd)
      sq += fmt::format(" AND submittedDate:[{}01010000 TO {}12312359]", q.yearStart.value_or(1900),
                        q.yearEnd.value_or(9999));
    const int wanted = std::min(2000, std::max(1, q.wanted));
    // A re-run reads the newest submissions first and stops at the first one from before `since`.
    auto url = fmt::format("{}/query?search_query={}&start=0&max_results={}&sortBy={}&sortOrder=descending", s.baseUrl,
                           urlEncode(sq), wanted, q.since ? "submittedDate" : "relevance");
    const std::string since = q.since ? isoTime(*q.since) : std::string();
    auto r = httpGet(url, s);
    checkStatus(r);
    pugi::xml_document doc;
    if (!doc.load_buffer(r.body.data(), r.body.size())) throw SourceError("answer was not an Atom feed");
    auto feed = doc.document_element();
    if (std::strcmp(localName(feed), "feed") != 0) throw SourceError("answer was not an Atom feed");
    std::vector<Paper> papers;
    for (auto e : feed.children()) {
      if (e.type() != pugi::node_element || std::strcmp(localName(e), "entry") != 0) continue;
      auto p = toPaper(e);
      // arXiv reports a bad query as a feed whose only entry is titled "Error".
      if (p.title == "Error" && p.arxivId.empty()) throw SourceError("query refused: " + p.abstract);
      // Both are ISO 8601 UTC texts of one form, which order as their times do.
      if (!since.empty() && text(e, "published") < since) break;
      if (p.title.empty()) continue;
      papers.push_back(std::move(p));
      if (static_cast<int>(papers.size()) >= wanted) break;
    }
    rankInOrder(papers);
    return papers;
  }
};

// Its terms: one request every three seconds, a single connection at a time.
const SourceRegistrar registrar({.id = "arxiv",
                                 .displayName = kName,
                                 .defaultUrl = "https://export.arxiv.org/api",
                                 .order = 40,
                                 .pacing =
                                     [](bool, bool) {
                                       return Pacing{3000, 1};
                                     },
                                 .make = [] { return std::make_unique<ArxivSource>(); }});

}  // namespace
}  // namespace quillory
