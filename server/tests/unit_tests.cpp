// Unit tests of the service's pure parts: identifier normalisation, merging and ranking, the
// archive's text formats, text repair, connection strings shown without passwords, digests,
// sign-in back-off. Everything that talks to the network or a database is tested through the
// real binary (test_*.py).
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>
#include <fmt/format.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "archive/archive.hpp"
#include "auth/crypto.hpp"
#include "auth/sign_in_guard.hpp"
#include "jobs/merge.hpp"
#include "sources/source.hpp"
#include "store/database.hpp"
#include "util/digest.hpp"
#include "util/text.hpp"

using namespace quillory;

namespace {

Paper paper(std::string title, std::vector<std::string> authors, int year, std::string source) {
  Paper p;
  p.title = std::move(title);
  p.authors = std::move(authors);
  p.year = year;
  p.sources = {std::move(source)};
  return p;
}

}  // namespace

TEST_CASE("identifiers and text are normalised") {
  const std::vector<std::pair<std::string, std::string>> dois = {
      {"https://doi.org/10.1000/ABC", "10.1000/abc"},
      {"http://dx.doi.org/10.1/x", "10.1/x"},
      {"doi:10.5/Y ", "10.5/y"},
      {"10.7/z", "10.7/z"},
  };
  for (const auto& [in, want] : dois) CHECK_MESSAGE(normaliseDoi(in) == want, ("normaliseDoi(" + in + ")"));
  const std::vector<std::pair<std::string, std::string>> ids = {
      {"1903.01234v2", "1903.01234"},
      {"hep-th/9901001v12", "hep-th/9901001"},
      {"1903.01234", "1903.01234"},
      {"v2", ""},
  };
  for (const auto& [in, want] : ids) CHECK_MESSAGE(stripArxivVersion(in) == want, ("stripArxivVersion(" + in + ")"));
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"plain", "plain"},
      {"L\xC3\xB3pez", "L\xC3\xB3pez"},
      {"bad\xFF"
       "byte",
       "bad\xEF\xBF\xBD"
       "byte"},
      {"cut\xC3", "cut\xEF\xBF\xBD"},
  };
  for (const auto& [in, want] : texts) CHECK_MESSAGE(utf8Sanitise(in) == want, "utf8Sanitise");
}

// One row per way duplicates have been missed or different papers joined. Both papers start as
// the same published article; each row changes them as two sources (or two papers) would.
TEST_CASE("duplicates are merged and different papers kept apart") {
  struct Case {
    std::string name;
    std::function<void(Paper&, Paper&)> shape;
    bool merged;
  };
  const std::vector<Case> cases = {
      // Identifiers.
      {"same DOI in other case",
       [](Paper& a, Paper& b) {
         a.doi = "10.1/abc";
         b.doi = "10.1/ABC";
         b.title = "Other";
       },
       true},
      {"same arXiv id, other version",
       [](Paper& a, Paper& b) {
         a.arxivId = "2001.1";
         b.arxivId = "2001.1v2";
         b.title = "X";
       },
       true},
      {"same PMID",
       [](Paper& a, Paper& b) {
         a.pmid = "77";
         b.pmid = "77";
         b.title = "Y";
       },
       true},
      {"same PMC id, with and without prefix",
       [](Paper& a, Paper& b) {
         a.pmcid = "PMC12";
         b.pmcid = "12";
         b.title = "Y";
       },
       true},
      {"different DOIs, same title",
       [](Paper& a, Paper& b) {
         a.doi = "10.1/a";
         b.doi = "10.1/b";
       },
       false},
      {"different PMIDs, same title",
       [](Paper& a, Paper& b) {
         a.pmid = "1";
         b.pmid = "2";
       },
       false},
      // Titles.
      {"database notes", [](Paper&, Paper& b) { b.title += ". [Review] [45 refs]"; }, true},
      {"abstract note", [](Paper&, Paper& b) { b.title += " (Provisional abstract)"; }, true},
      {"language note", [](Paper&, Paper& b) { b.title += ". [Chinese]"; }, true},
      {"erratum note", [](Paper&, Paper& b) { b.title += ".[Erratum appears in J Clin Virol. 2011 Oct;52(2):171]"; },
       true},
      {"erratum note cut off", [](Paper&, Paper& b) { b.title += ".[Erratum appears in J Clin"; }, true},
      {"whole title in brackets", [](Paper&, Paper& b) { b.title = "[" + b.title + "]. [Russian]"; }, true},
      {"subtitle dropped", [](Paper&, Paper& b) { b.title += ": a prospective cohort study"; }, true},
      {"title cut off",
       [](Paper& a, Paper& b) {
         a.title += ": results of the first round of a randomised controlled trial in three countries";
         b.title = a.title.substr(0, 100);
       },
       true},
      {"typo", [](Paper&, Paper& b) { b.title = "Cervical screning with HPV testing in women over thirty"; }, true},
      {"comparison sign",
       [](Paper& a, Paper& b) {
         a.title += " >=30 years";
         b.title += " >or=30 years";
       },
       true},
      {"unicode punctuation",
       [](Paper& a, Paper& b) {
         a.title = "Cost\u2013effectiveness of \u201Cscreen\u00A0and\u00A0treat\u201D in women over thirty";
         b.title = "Cost-effectiveness of \"screen and treat\" in women over thirty";
       },
       true},
      {"spacing",
       [](Paper& a, Paper& b) {
         a.title += " by p16INK4a";
         b.title += " by p16(INK4a)";
       },
       true},
      {"greek letter spelt out",
       [](Paper& a, Paper& b) {
         a.title += " and IFN-\u03B3";
         b.title += " and IFN-gamma";
       },
       true},
      {"upper case beyond ASCII",
       [](Paper& a, Paper& b) {
         a.title = "\u00C9TUDE DU D\u00C9PISTAGE CERVICAL CHEZ LES FEMMES";
         b.title = "\u00C9tude du d\u00E9pistage cervical chez les femmes";
       },
       true},
      {"two languages",
       [](Paper& a, Paper& b) {
         a.title =
             "Utilidad de los antimicrobianos en la bronquitis aguda; Are antimicrobials useful in acute bronchitis";
         b.title = "Are antimicrobials useful in acute bronchitis?";
       },
       true},
      {"type I and type II",
       [](Paper& a, Paper& b) {
         a.title += " with type I lesions";
         b.title += " with type II lesions";
         a.volume = a.issue = a.pages = b.volume = b.issue = b.pages = "";
       },
       false},
      // Authors.
      {"accents",
       [](Paper&, Paper& b) {
         b.authors = {"Ana Sorensen", "Ben Kim"};
       },
       true},
      {"particle",
       [](Paper& a, Paper& b) {
         a.authors = {"Jan von Pawel"};
         b.authors = {"Pawel, J."};
       },
       true},
      {"surname first",
       [](Paper&, Paper& b) {
         b.authors = {"S\u00F8rensen, Ana", "Kim, Ben"};
       },
       true},
      {"given and family swapped",
       [](Paper&, Paper& b) {
         b.authors = {"S\u00F8rensen Ana", "Kim Ben"};
       },
       true},
      {"study group for its members", [](Paper&, Paper& b) { b.authors = {"ALTS Study Group"}; }, true},
      {"other authors",
       [](Paper&, Paper& b) {
         b.authors = {"Carla Diaz", "Dan Wu"};
       },
       false},
      // Years and places.
      {"online first a year before print",
       [](Paper&, Paper& b) {
         b.year = 2018;
         b.venue = "J. Clin. Virol.";
       },
       true},
      {"other volume", [](Paper&, Paper& b) { b.volume = "52"; }, false},
      {"other number of the journal, no pages",
       [](Paper& a, Paper& b) {
         a.pages.clear();
         b.pages.clear();
         b.issue = "4";
       },
       false},
      {"other pages",
       [](Paper&, Paper& b) {
         b.pages = "120-125";
         b.issue.clear();
       },
       false},
      {"pages that run on",
       [](Paper&, Paper& b) {
         b.pages = "250-254";
         b.issue.clear();
       },
       false},
      // Where a paper is printed does not make two titles one: only a title marked as translated
      // may differ from the other record's.
      {"other title and number on the same pages",
       [](Paper&, Paper& b) {
         b.title = "Antibiotic prophylaxis before dental extraction in children";
         b.issue = "4";
       },
       false},
      {"other title on the same pages",
       [](Paper&, Paper& b) { b.title = "Antibiotic prophylaxis before dental extraction in children"; }, false},
      {"translated title on the same pages",
       [](Paper& a, Paper& b) {
         a.title = "Zervixkarzinom-Screening mit HPV-Test bei Frauen \u00FCber drei\u00DFig";
         b.title = "[" + b.title + "]";
       },
       true},
      {"title with a language note on the same pages",
       [](Paper& a, Paper& b) {
         a.title = "Zervixkarzinom-Screening mit HPV-Test bei Frauen \u00FCber drei\u00DFig";
         b.title += " [Article in German]";
       },
       true},
      // One number of a journal does not print one title of the same authors twice.
      {"garbled pages in one number of the journal", [](Paper&, Paper& b) { b.pages = "e3"; }, true},
      {"last page only", [](Paper&, Paper& b) { b.pages = "250"; }, true},
      {"article number against pages",
       [](Paper& a, Paper& b) {
         a.pages = "e12724";
         b.pages = "1-6";
       },
       true},
      {"generic title, other number of the journal",
       [](Paper& a, Paper& b) {
         a.title = b.title = "Editorial";
         a.pages.clear();
         b.pages.clear();
         b.issue.clear();
       },
       false},
      {"generic title, DOIs differ",
       [](Paper& a, Paper& b) {
         a.title = "Editor's Comments";
         b.title = "Editor's comments";
         a.doi = "10.1/e.1";
         b.doi = "10.1/e.2";
       },
       false},
      // Errata are kept apart from the paper they correct: a notice has its own DOI and pages, and
      // a reader who cites the paper must still find the correction.
      {"erratum notice",
       [](Paper&, Paper& b) {
         b.title = "Erratum: " + b.title;
         b.pages = "171";
         b.issue = "4";
       },
       false},
      // A guideline printed in several journals is one text but several publications, each with
      // its own DOI, pages and citations; they stay apart.
      {"guideline in two journals",
       [](Paper&, Paper& b) {
         b.venue = "CA: A Cancer Journal for Clinicians";
         b.volume = "62";
         b.pages = "147-172";
       },
       false},
      {"conference paper and journal version",
       [](Paper& a, Paper& b) {
         a.venue = "Americas Conference on Information Systems";
         a.volume = a.issue = a.pages = "";
         b.year = 2018;
       },
       false},
      // Preprints.
      {"arXiv preprint of the article",
       [](Paper& a, Paper& b) {
         a.doi = "10.1/hpv";
         b.arxivId = "1811.00042";
         b.venue.reset();
         b.volume = b.issue = b.pages = "";
         b.year = 2018;
       },
       true},
      {"medRxiv preprint of the article",
       [](Paper& a, Paper& b) {
         a.doi = "10.1/hpv";
         b.doi = "10.1101/2018.11.02.123456";
         b.venue = "medRxiv";
         b.volume = b.issue = b.pages = "";
         b.title += " (preprint)";
       },
       true},
      {"two preprints",
       [](Paper& a, Paper& b) {
         a.arxivId = "1811.00042";
         b.arxivId = "1811.00043";
       },
       false},
  };
  for (const auto& c : cases) {
    Paper a = paper("Cervical screening with HPV testing in women over thirty", {"Ana S\u00F8rensen", "Ben Kim"}, 2019,
                    "OpenAlex");
    a.venue = "Journal of Clinical Virology";
    a.volume = "51";
    a.issue = "3";
    a.pages = "246-250";
    Paper b = a;
    b.sources = {"arXiv"};
    c.shape(a, b);
    for (bool swapped : {false, true}) {
      auto out = swapped ? mergePapers({{b}, {a}}) : mergePapers({{a}, {b}});
      auto name = c.name + (swapped ? " (swapped)" : "");
      CHECK_MESSAGE(out.papers.size() == (c.merged ? 1u : 2u), (name + ": papers"));
      CHECK_MESSAGE(out.totalFound == 2, (name + ": found"));
      CHECK_MESSAGE(out.duplicatesRemoved == (c.merged ? 1 : 0), (name + ": duplicates"));
      if (c.merged) CHECK_MESSAGE(out.papers[0].sources.size() == 2u, (name + ": both sources kept"));
    }
  }

  // A merged paper keeps the best of both: citations from one, DOI and PDF from the other.
  Paper a = paper("Graphene sensors", {"Ana Lopez"}, 2019, "OpenAlex");
  a.citations = 10;
  Paper b = paper("Graphene sensors", {"Ana Lopez", "Ben Kim"}, 2019, "arXiv");
  b.pdfUrl = "https://arxiv.org/pdf/1";
  b.arxivId = "1";
  auto out = mergePapers({{a}, {b}});
  CHECK_MESSAGE(out.papers.at(0).citations.value_or(-1) == 10, "citations kept");
  CHECK_MESSAGE(out.papers.at(0).pdfUrl.value_or("") == "https://arxiv.org/pdf/1", "pdf taken over");
  CHECK_MESSAGE(out.papers.at(0).authors.size() == 2u, "longer author list kept");

  // A preprint found first and its article found later are one paper that leads with the
  // published DOI and keeps the preprint's, with the article's place in its journal.
  Paper pre = paper("Graphene field-effect sensors", {"Ana Lopez"}, 2018, "arXiv");
  pre.arxivId = "1903.01234";
  pre.preprintDoi = "10.48550/arxiv.1903.01234";
  pre.venue = "arXiv";
  Paper pub = paper("Graphene field-effect sensors for gas detection", {"Lopez, A."}, 2019, "OpenAlex");
  pub.doi = "10.1000/graphene.2019.001";
  pub.preprintDoi = "10.48550/arxiv.1903.01234";
  pub.venue = "Sensors and Actuators B";
  pub.volume = "290";
  auto both = mergePapers({{pre}, {pub}});
  CHECK_MESSAGE(both.papers.size() == 1, "preprint and article merge");
  const auto& merged = both.papers.at(0);
  CHECK_MESSAGE(merged.doi.value_or("") == "10.1000/graphene.2019.001", "published DOI first");
  CHECK_MESSAGE(merged.preprintDoi.value_or("") == "10.48550/arxiv.1903.01234", "preprint DOI kept");
  CHECK_MESSAGE(merged.arxivId == "1903.01234", "arXiv id kept");
  CHECK_MESSAGE(merged.venue.value_or("") + " " + merged.volume + " " + std::to_string(merged.year.value_or(0)) ==
                    "Sensors and Actuators B 290 2019",
                "the journal's place and year");
}

// The groups must not depend on the order in which sources answered: a record that carries one
// paper's DOI and another record's title joins both, whichever came first.
TEST_CASE("merged groups do not depend on the order of the records") {
  std::vector<Paper> records;
  auto add = [&](std::string title, std::vector<std::string> authors, int year, std::function<void(Paper&)> more = {}) {
    Paper p = paper(std::move(title), std::move(authors), year, "r" + std::to_string(records.size()));
    if (more) more(p);
    records.push_back(std::move(p));
  };
  add("Graphene sensors for gas detection at ppb levels", {"Ana Lopez"}, 2019, [](Paper& p) { p.doi = "10.1/g"; });
  add("Gas detection with graphene sensors: a review", {"Lopez, A"}, 2019, [](Paper& p) { p.doi = "10.1/g"; });
  add("Gas detection with graphene sensors: a review", {"Ana Lopez"}, 2019);
  add("Gas detection with graphene sensors: a review [Review] [40 refs]", {"Lopez, Ana"}, 2019);
  add("Flexible graphene electrodes for wearable biosensing", {"Carla Diaz", "Dan Wu"}, 2021,
      [](Paper& p) { p.arxivId = "2101.7"; });
  add("Flexible graphene electrodes for wearable bio-sensing", {"Diaz, C.", "Wu, D."}, 2021,
      [](Paper& p) { p.doi = "10.1/f"; });
  add("Flexible graphene electrodes for wearable biosensing", {"Carla Diaz"}, 2021,
      [](Paper& p) { p.doi = "10.1/f2"; });
  add("Editorial", {"Erik Olsen"}, 2020, [](Paper& p) {
    p.venue = "Sensors";
    p.volume = "20";
    p.issue = "1";
  });
  add("Editorial", {"Erik Olsen"}, 2020, [](Paper& p) {
    p.venue = "Sensors";
    p.volume = "20";
    p.issue = "2";
  });
  add("Quantum sensing with graphene nanoribbons", {"Fatima Noor"}, 2022);

  auto groupsOf = [](const std::vector<Paper>& list) {
    std::set<std::set<std::string>> groups;
    for (const auto& p : mergePapers({list}).papers)
      groups.insert(std::set<std::string>(p.sources.begin(), p.sources.end()));
    return groups;
  };
  const auto expected = groupsOf(records);
  CHECK_MESSAGE(expected.size() == 6u, "papers among the records");
  CHECK_MESSAGE(expected.count({"r0", "r1", "r2", "r3"}) == 1, "a DOI and a title join four records");
  std::mt19937 shuffle(7);
  for (int round = 0; round < 30; ++round) {
    auto order = records;
    std::shuffle(order.begin(), order.end(), shuffle);
    CHECK_MESSAGE(groupsOf(order) == expected, fmt::format("same groups in shuffled order {}", round));
  }
}

TEST_CASE("ranking keeps the best matches first") {
  std::vector<Paper> papers = {
      paper("Unrelated chemistry", {"A B"}, 2020, "OpenAlex"),
      paper("Graphene sensors for gas", {"C D"}, 2020, "OpenAlex"),
      paper("Graphene", {"E F"}, 2020, "OpenAlex"),
  };
  SearchFilters f;
  f.query = "graphene sensors";
  f.wanted = 2;
  auto ranked = filterAndRank(papers, f);
  CHECK_MESSAGE(ranked.size() == 2u, "keeps the number asked for");
  CHECK_MESSAGE(ranked.at(0).title == "Graphene sensors for gas", "best match first");
  CHECK_MESSAGE(ranked.at(1).title == "Graphene", "partial match second");
  CHECK_MESSAGE(ranked.at(0).relevance > ranked.at(1).relevance, "relevance falls");
}

TEST_CASE("the archive's CSV, BibTeX and RIS texts") {
  StoredPaper sp;
  sp.rank = 1;
  sp.paper = paper("Cost {and} 100% of R&D_x", {"Ana López", "Ben Kim"}, 2019, "OpenAlex");
  sp.paper.abstract = "Line one\nline \"two\", three";
  sp.paper.volume = "51";
  sp.paper.issue = "3";
  sp.paper.pages = "246\u2013250";
  sp.paper.preprintDoi = "10.1101/2018.1";
  auto csv = toCsv({sp});
  CHECK_MESSAGE(csv.find("\"Line one\nline \"\"two\"\", three\"") != std::string::npos,
                ("CSV quotes and doubles quotes: " + csv));
  CHECK_MESSAGE(csv.find(",51,3,246\u2013250,,10.1101/2018.1,") != std::string::npos,
                ("CSV place in the venue and preprint: " + csv));
  auto bib = toBibtex({sp});
  CHECK_MESSAGE(bib.find("title = {Cost  and  100\\% of R\\&D\\_x}") != std::string::npos,
                ("BibTeX escapes specials: " + bib));
  CHECK_MESSAGE(bib.find("author = {Ana López and Ben Kim}") != std::string::npos, "BibTeX joins authors with and");
  CHECK_MESSAGE(bib.find("volume = {51},\n  number = {3},\n  pages = {246--250}") != std::string::npos,
                ("BibTeX volume, number, pages: " + bib));
  CHECK_MESSAGE(bib.find("note = {Preprint: https://doi.org/10.1101/2018.1}") != std::string::npos,
                ("BibTeX names the preprint: " + bib));
  auto ris = toRis({sp});
  CHECK_MESSAGE(ris.find("AB  - Line one line \"two\", three\r\n") != std::string::npos,
                ("RIS keeps one line per tag: " + ris));
  CHECK_MESSAGE(ris.find("VL  - 51\r\nIS  - 3\r\nSP  - 246\r\nEP  - 250\r\n") != std::string::npos,
                ("RIS volume, number, pages: " + ris));
}

// A cell that a spreadsheet would run as a formula is written as text, in every text column.
TEST_CASE("the archive's CSV keeps formulas as text") {
  const std::vector<std::pair<std::string, std::string>> cells = {
      {"=HYPERLINK(\"http://x.example\",\"y\")", "\"'=HYPERLINK(\"\"http://x.example\"\",\"\"y\"\")\""},
      {"+1+2", "'+1+2"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tcmd", "'\tcmd"},
      {"\rcmd", "\"'\rcmd\""},
      {"a=b+c", "a=b+c"},
      {"Graphene", "Graphene"},
  };
  for (const auto& [cell, written] : cells) {
    StoredPaper sp;
    sp.rank = 1;
    sp.paper = paper(cell, {cell}, 2019, "OpenAlex");
    sp.paper.venue = cell;
    sp.paper.pages = cell;
    sp.paper.abstract = cell;
    const auto csv = toCsv({sp});
    const auto row = csv.substr(csv.find("\r\n") + 2);
    CHECK_MESSAGE(row.rfind("1," + written + "," + written + ",2019,", 0) == 0, ("title and authors: " + row));
    CHECK_MESSAGE(row.find(",OpenAlex," + written + ",,," + written + ",") != std::string::npos,
                  ("venue and pages: " + row));
    CHECK_MESSAGE(row.ends_with("," + written + "\r\n"), ("abstract: " + row));
  }
}

// What the databases refuse (invalid UTF-8 of every kind, NUL) is repaired alike for both.
TEST_CASE("text from outside is repaired alike for both databases") {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, repaired;
    long length;  // of the input: -1 when it is refused as it is
  };
  const std::vector<Case> cases = {
      {"plain", "plain", 5},
      {"caf\xC3\xA9", "caf\xC3\xA9", 4},
      {"a\xC0\xAF"
       "b",
       "a" + fffd + "b", -1},  // overlong '/'
      {"a\xED\xA0\x80"
       "b",
       "a" + fffd + "b", -1},  // surrogate U+D800
      {"a\xF4\x90\x80\x80"
       "b",
       "a" + fffd + "b", -1},         // beyond U+10FFFF
      {"a\xE2\x82", "a" + fffd, -1},  // cut off
      {"a\xFF"
       "b",
       "a" + fffd + "b", -1},
      {std::string("a\0b", 3), "ab", -1},  // NUL: dropped from outside text, refused from users
      {"\xF0\x9F\x93\x84", "\xF0\x9F\x93\x84", 1},
  };
  for (const auto& c : cases) {
    CHECK_MESSAGE(utf8Sanitise(c.in) == c.repaired, ("repair of " + c.repaired));
    CHECK_MESSAGE(utf8Length(c.in) == c.length, ("length of " + c.repaired));
    CHECK_MESSAGE(utf8Length(utf8Sanitise(c.in)) >= 0, ("repaired text is valid: " + c.repaired));
  }
}

// SOCI's text of a failed statement quotes every value bound to it, and PostgreSQL's quotes the
// row: neither may reach the log, whatever the database said.
TEST_CASE("database errors reach the log without the values bound to them") {
  const std::string secret = "ann@example.org";
  const std::string hash = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA";
  const std::string context = fmt::format(
      R"sql(while executing "INSERT INTO users (email, password_hash) VALUES (:email, :hash)" with :email="{}", :hash="{}")sql",
      secret, hash);
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string shown;  // what the log shows
    bool unique;
  };
  auto withContext = [&context](auto error) {
    error.add_context(context);
    throw error;
  };
  const std::vector<Case> cases = {
      {"a duplicate key on PostgreSQL",
       [&] {
         withContext(soci::postgresql_soci_error(
             "Cannot execute query. Fatal error. ERROR:  duplicate key value violates unique constraint "
             "\"users_email_key\"\nDETAIL:  Key (email)=(" +
                 secret + ") already exists.\n",
             "23505"));
       },
       "database error 23505: Cannot execute query. Fatal error. ERROR:  duplicate key value violates unique "
       "constraint \"users_email_key\"",
       true},
      {"a value PostgreSQL could not read",
       [&] {
         withContext(soci::postgresql_soci_error(
             "Cannot execute query. ERROR:  invalid input syntax for type bigint: \"" + secret + "\"\n", "22P02"));
       },
       "database error 22P02: Cannot execute query. ERROR:  invalid input syntax for type bigint", false},
      {"a duplicate key on SQLite",
       [&] {
         withContext(
             soci::sqlite3_soci_error("sqlite3_statement_backend::loadOne: UNIQUE constraint failed: users.email", 19));
       },
       "database error: sqlite3_statement_backend::loadOne: UNIQUE constraint failed: users.email", true},
      {"a busy SQLite",
       [&] { withContext(soci::sqlite3_soci_error("sqlite3_statement_backend::loadOne: database is locked", 5)); },
       "database error: sqlite3_statement_backend::loadOne: database is locked", false},
      {"SOCI's own error", [&] { withContext(soci::soci_error("Null value fetched and no indicator defined.")); },
       "database error: Null value fetched and no indicator defined.", false},
      {"an error of the service's own", [] { throw std::runtime_error("no free referral code"); },
       "no free referral code", false},
  };
  for (const auto& c : cases) {
    try {
      c.raise();
      FAIL("nothing thrown");
    } catch (const std::exception& e) {
      CHECK_MESSAGE(loggableError(e) == c.shown, c.name);
      CHECK_MESSAGE(loggableError(e).find(secret) == std::string::npos, c.name);
      CHECK_MESSAGE(isUniqueViolation(e) == c.unique, c.name);
    }
  }
}

TEST_CASE("connection strings are shown without passwords") {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"postgresql://ann:s3cret@db.example:5433/papers", "postgresql://ann:***@db.example:5433/papers"},
      {"postgresql://ann@db.example/papers?password=s3cret&sslmode=require",
       "postgresql://ann:***@db.example/papers?sslmode=require"},
      {"postgres://db.example/papers?pass%77ord=s3cret", "postgresql://:***@db.example/papers"},
      {"postgresql://ann:s3%63ret@db.example/papers", "postgresql://ann:***@db.example/papers"},
      {"postgresql://ann@db.example/papers", "postgresql://ann@db.example/papers"},
      {"postgresql://ann:s3cret@db.example/papers?bad%zz=1", "postgresql://(unreadable)"},
      {"host=db.example password=s3cret dbname=papers", "host=db.example password=*** dbname=papers"},
      {"host=db.example password = 's3 cret' dbname=papers", "host=db.example password = *** dbname=papers"},
      {"/var/lib/quillory/quillory-server.db", "/var/lib/quillory/quillory-server.db"},
  };
  for (const auto& [in, want] : cases) {
    auto got = redactedConnection(in);
    CHECK_MESSAGE(got == want, "redacted connection");
    CHECK_MESSAGE(got.find("s3") == std::string::npos, ("no password left in " + got));
  }
}

// Stored token hashes, cache keys and ETags are these digits: another form would sign every user
// out and miss every kept answer.
TEST_CASE("digests and hex digits keep their form") {
  initCrypto();
  CHECK_MESSAGE(toHex(std::string("\x00\x0f\xa0\xff", 4)) == "000fa0ff", "hex digits");
  CHECK_MESSAGE(hexDigest("abc") == "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319",
                "BLAKE2b-256 of abc");
  CHECK_MESSAGE(hexDigest("abc", 16).size() == 32u, "a 16-byte digest");
}

// Failures of one account at one address double its wait there past the free ones; a success
// forgets them. The address bucket refills at its rate.
TEST_CASE("sign-in back-off and address buckets") {
  Config config;
  config.signInFreeFailures = 3;
  config.signInBackoffSeconds = 2;
  config.signInBackoffMaxSeconds = 10;
  config.signInPerMinute = 2;
  SignInGuard guard(config);
  const auto t0 = SignInGuard::Clock::time_point{} + std::chrono::hours(1);
  const std::string stranger = "203.0.113.7", owner = "198.51.100.1";
  const std::vector<std::pair<int, std::optional<int>>> waits = {{1, {}}, {2, {}}, {3, 2}, {4, 4},
                                                                 {5, 8},  {6, 10}, {7, 10}};
  for (const auto& [failures, wait] : waits) {
    guard.failed("ann@example.org", stranger, t0);
    CHECK_MESSAGE(guard.accountWait("ann@example.org", stranger, t0).value_or(0) == wait.value_or(0),
                  fmt::format("wait after {} failures", failures));
  }
  CHECK_MESSAGE(!guard.accountWait("bob@example.org", stranger, t0), "another account does not wait");
  CHECK_MESSAGE(!guard.accountWait("ann@example.org", owner, t0), "the account does not wait at another address");
  CHECK_MESSAGE(guard.accountWait("ann@example.org", "::ffff:203.0.113.7", t0),
                "an IPv4-mapped address is the IPv4 address");
  guard.succeeded("ann@example.org", owner);
  CHECK_MESSAGE(guard.accountWait("ann@example.org", stranger, t0),
                "a success elsewhere leaves the failing address waiting");
  guard.succeeded("ann@example.org", stranger);
  CHECK_MESSAGE(!guard.accountWait("ann@example.org", stranger, t0), "a success ends the wait");
  CHECK_MESSAGE((!guard.takeAttempt("10.0.0.1", t0) && !guard.takeAttempt("10.0.0.1", t0)), "a full bucket");
  CHECK_MESSAGE(guard.takeAttempt("10.0.0.1", t0).value_or(0) == 30, "an empty bucket names its refill");
  CHECK_MESSAGE(!guard.takeAttempt("10.0.0.2", t0), "addresses have buckets of their own");
  CHECK_MESSAGE(!guard.takeAttempt("10.0.0.1", t0 + std::chrono::seconds(30)), "refilled after its time");
}

// One client holds an IPv4 address, or an IPv6 /64: its other addresses are the same client.
TEST_CASE("client addresses are grouped as one client holds them") {
  const std::vector<std::pair<std::string, std::string>> groups = {
      {"192.0.2.10", "192.0.2.10"},
      {"::ffff:192.0.2.10", "192.0.2.10"},
      {"2001:db8:1:2::1", "2001:0db8:0001:0002::/64"},
      {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:0db8:0001:0002::/64"},
      {"2001:db8:1:3::1", "2001:0db8:0001:0003::/64"},
      {"::1", "0000:0000:0000:0000::/64"},
      {"not an address", "not an address"},
  };
  for (const auto& [address, group] : groups) CHECK_MESSAGE(addressGroup(address) == group, address);

  Config config;
  config.signInPerMinute = 1;
  SignInGuard guard(config);
  const auto t0 = SignInGuard::Clock::time_point{} + std::chrono::hours(1);
  CHECK(!guard.takeAttempt("2001:db8:1:2::1", t0));
  CHECK_MESSAGE(guard.takeAttempt("2001:db8:1:2::99", t0), "another address of the /64 shares its bucket");
  CHECK_MESSAGE(!guard.takeAttempt("2001:db8:1:3::1", t0), "the next /64 is another client");
}

// Whoever invents addresses or e-mails cannot make the tables grow: past their bound the least
// recently used entry goes, and one in use stays.
TEST_CASE("the sign-in tables keep the most recent entries within their bound") {
  Config config;
  config.signInPerMinute = 1;
  config.signInFreeFailures = 1;
  config.signInBackoffSeconds = 60;
  SignInGuard guard(config, 4);
  const auto t0 = SignInGuard::Clock::time_point{} + std::chrono::hours(1);
  CHECK(!guard.takeAttempt("10.0.0.1", t0));
  guard.failed("ann@example.org", "10.0.0.1", t0);
  for (int i = 2; i < 200; ++i) {
    const auto address = fmt::format("10.0.{}.{}", i / 256, i % 256);
    guard.takeAttempt(address, t0);
    guard.failed("bob@example.org", address, t0);
    // The busy client keeps knocking, and so stays known.
    CHECK(guard.takeAttempt("10.0.0.1", t0));
    CHECK(guard.accountWait("ann@example.org", "10.0.0.1", t0));
    CHECK(guard.addressesTracked() <= 4);
    CHECK(guard.failuresTracked() <= 4);
  }
  CHECK_MESSAGE(guard.addressesTracked() == 4, "the table is used up to its bound");
  CHECK_MESSAGE(!guard.accountWait("bob@example.org", "10.0.0.2", t0), "the oldest entries went");
}
