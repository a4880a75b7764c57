// Unit tests of the service's pure parts: identifier normalisation, merging and ranking, and the
// archive's text formats. Everything that talks to the network or a database is tested through
// the real binary (test_*.py).
#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include "archive/archive.hpp"
#include "jobs/merge.hpp"
#include "sources/source.hpp"
#include "util/text.hpp"

using namespace quillory;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  if (!ok) {
    ++failures;
    fmt::print(stderr, "FAILED: {}\n", what);
  }
}

template <typename A, typename B>
void checkEqual(const A& got, const B& want, const std::string& what) {
  check(got == want, fmt::format("{}: got '{}', want '{}'", what, got, want));
}

Paper paper(std::string title, std::vector<std::string> authors, int year, std::string source) {
  Paper p;
  p.title = std::move(title);
  p.authors = std::move(authors);
  p.year = year;
  p.sources = {std::move(source)};
  return p;
}

void normalisation() {
  const std::vector<std::pair<std::string, std::string>> dois = {
      {"https://doi.org/10.1000/ABC", "10.1000/abc"}, {"http://dx.doi.org/10.1/x", "10.1/x"},
      {"doi:10.5/Y ", "10.5/y"},                      {"10.7/z", "10.7/z"},
  };
  for (const auto& [in, want] : dois) checkEqual(normaliseDoi(in), want, "normaliseDoi(" + in + ")");
  const std::vector<std::pair<std::string, std::string>> ids = {
      {"1903.01234v2", "1903.01234"}, {"hep-th/9901001v12", "hep-th/9901001"}, {"1903.01234", "1903.01234"}, {"v2", ""},
  };
  for (const auto& [in, want] : ids) checkEqual(stripArxivVersion(in), want, "stripArxivVersion(" + in + ")");
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"plain", "plain"}, {"L\xC3\xB3pez", "L\xC3\xB3pez"}, {"bad\xFF" "byte", "bad\xEF\xBF\xBD" "byte"}, {"cut\xC3", "cut\xEF\xBF\xBD"},
  };
  for (const auto& [in, want] : texts) checkEqual(utf8Sanitise(in), want, "utf8Sanitise");
}

void merging() {
  struct Case {
    std::string name;
    std::function<void(Paper&, Paper&)> shape;  // makes the two papers alike (or not)
    bool merged;
  };
  const std::vector<Case> cases = {
      {"same DOI in other case", [](Paper& a, Paper& b) { a.doi = "10.1/abc"; b.doi = "10.1/ABC"; b.title = "Other"; }, true},
      {"same arXiv id, other version", [](Paper& a, Paper& b) { a.arxivId = "2001.1"; b.arxivId = "2001.1"; b.title = "X"; }, true},
      {"same PMID", [](Paper& a, Paper& b) { a.pmid = "77"; b.pmid = "77"; b.title = "Y"; }, true},
      {"title, year, surname", [](Paper&, Paper& b) { b.title = "GRAPHENE sensors!"; b.authors = {"Lopez, Ana"}; }, true},
      {"same title, other year", [](Paper&, Paper& b) { b.year = 2020; }, false},
      {"same title, other first author", [](Paper&, Paper& b) { b.authors = {"Ben Kim"}; }, false},
      {"different DOIs, different titles", [](Paper& a, Paper& b) { a.doi = "10.1/a"; b.doi = "10.1/b"; b.title = "Z"; }, false},
  };
  for (const auto& c : cases) {
    Paper a = paper("Graphene sensors", {"Ana Lopez"}, 2019, "OpenAlex");
    Paper b = paper("Graphene sensors", {"Ana Lopez"}, 2019, "arXiv");
    c.shape(a, b);
    auto out = mergePapers({{a}, {b}});
    checkEqual(out.papers.size(), c.merged ? 1u : 2u, c.name + ": papers");
    checkEqual(out.totalFound, 2, c.name + ": found");
    checkEqual(out.duplicatesRemoved, c.merged ? 1 : 0, c.name + ": duplicates");
    if (c.merged) checkEqual(out.papers[0].sources.size(), 2u, c.name + ": both sources kept");
  }

  // A merged paper keeps the best of both: citations from one, DOI and PDF from the other.
  Paper a = paper("Graphene sensors", {"Ana Lopez"}, 2019, "OpenAlex");
  a.citations = 10;
  Paper b = paper("Graphene sensors", {"Ana Lopez", "Ben Kim"}, 2019, "arXiv");
  b.pdfUrl = "https://arxiv.org/pdf/1";
  b.arxivId = "1";
  auto out = mergePapers({{a}, {b}});
  checkEqual(out.papers.at(0).citations.value_or(-1), 10, "citations kept");
  checkEqual(out.papers.at(0).pdfUrl.value_or(""), "https://arxiv.org/pdf/1", "pdf taken over");
  checkEqual(out.papers.at(0).authors.size(), 2u, "longer author list kept");
}

void ranking() {
  std::vector<Paper> papers = {
      paper("Unrelated chemistry", {"A B"}, 2020, "OpenAlex"),
      paper("Graphene sensors for gas", {"C D"}, 2020, "OpenAlex"),
      paper("Graphene", {"E F"}, 2020, "OpenAlex"),
  };
  SearchFilters f;
  f.query = "graphene sensors";
  f.wanted = 2;
  auto ranked = filterAndRank(papers, f);
  checkEqual(ranked.size(), 2u, "keeps the number asked for");
  checkEqual(ranked.at(0).title, "Graphene sensors for gas", "best match first");
  checkEqual(ranked.at(1).title, "Graphene", "partial match second");
  check(ranked.at(0).relevance > ranked.at(1).relevance, "relevance falls");
}

void formats() {
  StoredPaper sp;
  sp.rank = 1;
  sp.paper = paper("Cost {and} 100% of R&D_x", {"Ana López", "Ben Kim"}, 2019, "OpenAlex");
  sp.paper.abstract = "Line one\nline \"two\", three";
  auto csv = toCsv({sp});
  check(csv.find("\"Line one\nline \"\"two\"\", three\"") != std::string::npos, "CSV quotes and doubles quotes: " + csv);
  auto bib = toBibtex({sp});
  check(bib.find("title = {Cost  and  100\\% of R\\&D\\_x}") != std::string::npos, "BibTeX escapes specials: " + bib);
  check(bib.find("author = {Ana López and Ben Kim}") != std::string::npos, "BibTeX joins authors with and");
  auto ris = toRis({sp});
  check(ris.find("AB  - Line one line \"two\", three\r\n") != std::string::npos, "RIS keeps one line per tag: " + ris);
}

}  // namespace

int main() {
  normalisation();
  merging();
  ranking();
  formats();
  if (failures) fmt::print(stderr, "{} check(s) failed\n", failures);
  else fmt::print("all unit checks passed\n");
  return failures ? 1 : 0;
}
