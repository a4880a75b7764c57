// Unit tests of merging: the cases that make two records one paper or keep them apart, through
// mergePapers and through the pipeline's parts (pages, authors, the rules that decide a pair).
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>
#include <fmt/format.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "merging/authors.hpp"
#include "merging/comparisons.hpp"
#include "merging/merge.hpp"
#include "merging/pages.hpp"
#include "merging/profile.hpp"
#include "merging/rules.hpp"

#include "paper_fixture.hpp"

using namespace quillory;

namespace {

using quillory::testing::paper;

// Both records start as the same published article.
Paper article() {
  // The two records start with equal authors, year and place, so a case changes just the fields it
  // is about. The "ø" in the first author has no separable accent, which makes the author cases
  // cover that spelling too.
  Paper a = paper("Cervical screening with HPV testing in women over thirty", {"Ana S\u00F8rensen", "Ben Kim"}, 2019,
                  "OpenAlex");
  a.venue = "Journal of Clinical Virology";
  a.volume = "51";
  a.issue = "3";
  a.pages = "246-250";
  return a;
}

// One row per way duplicates have been missed or different papers joined: each changes the two
// records as two sources (or two papers) would.
struct Case {
  std::string name;
  // Gets both records by reference and may change either. What it leaves alone still agrees on
  // both sides, and that agreement is part of what the case tests.
  std::function<void(Paper&, Paper&)> shape;
  bool merged;
};

// Runs each case with the records in both orders, so a rule that favours the first record shows up
// as a failed swapped case. The checks do not stop at a failure, and the case's name in the
// message tells the rows apart.
void checkCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    Paper a = article();
    Paper b = a;
    // Gives the copy a source of its own: two different names let the last check see that a merge
    // kept both.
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
}

}  // namespace

// The joining rows replace one title, so the shared identifier has to do its work without it. The
// rows kept apart leave title, authors and place equal, so two different identifiers of one kind
// must outweigh all of that.
TEST_CASE("records with identifiers") {
  checkCases({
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
  });
}

TEST_CASE("titles as databases write them") {
  checkCases({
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
         // The full title is 136 bytes; the first 100 end after "randomised", so the copy breaks
         // off inside the subtitle with no mark that anything is missing.
         a.title += ": results of the first round of a randomised controlled trial in three countries";
         b.title = a.title.substr(0, 100);
       },
       true},
      {"typo", [](Paper&, Paper& b) { b.title = "Cervical screning with HPV testing in women over thirty"; }, true},
      {"comparison sign",
       [](Paper& a, Paper& b) {
         // foldWords reads both signs as "ge", so the two titles end in the same words, "ge 30
         // years".
         a.title += " >=30 years";
         b.title += " >or=30 years";
       },
       true},
      {"unicode punctuation",
       [](Paper& a, Paper& b) {
         // The dash, curly quotes and no-break spaces fold to plain separators, which leaves the
         // words "cost effectiveness of screen and treat" in both.
         a.title = "Cost\u2013effectiveness of \u201Cscreen\u00A0and\u00A0treat\u201D in women over thirty";
         b.title = "Cost-effectiveness of \"screen and treat\" in women over thirty";
       },
       true},
      {"spacing",
       [](Paper& a, Paper& b) {
         // Here the folded words differ: "p16INK4a" is one word, while "p16(INK4a)" gives "p16"
         // and "ink4a". The join must hold although the word boundaries do not line up.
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
         // One source printed both titles in a single field; the other has just the second half,
         // so neither is a prefix of the other.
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
  });
}

// Title and place stay equal throughout, so the author lists decide: spellings of the same people
// must join, and in the last row two strangers must keep the records apart.
TEST_CASE("authors as databases write them") {
  checkCases({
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
  });
}

TEST_CASE("years, volumes, numbers and pages") {
  checkCases({
      {"online first a year before print",
       [](Paper&, Paper& b) {
         b.year = 2018;
         b.venue = "J. Clin. Virol.";
       },
       true},
      {"other volume", [](Paper&, Paper& b) { b.volume = "52"; }, false},
      {"other number of the journal, no pages",
       [](Paper& a, Paper& b) {
         // With pages gone on both sides, issue 3 against 4 is the difference left to keep them
         // apart.
         a.pages.clear();
         b.pages.clear();
         b.issue = "4";
       },
       false},
      {"other pages",
       [](Paper&, Paper& b) {
         b.pages = "120-125";
         // The issue is emptied so that the pages decide. With issue 3 on both, odd pages are
         // forgiven, as the row with "e3" below shows.
         b.issue.clear();
       },
       false},
      {"pages that run on",
       [](Paper&, Paper& b) {
         // 246-250 and 250-254 share page 250, yet the second begins where the first ends: two
         // papers printed one after the other.
         b.pages = "250-254";
         b.issue.clear();
       },
       false},
      // One number of a journal does not print one title of the same authors twice.
      {"garbled pages in one number of the journal", [](Paper&, Paper& b) { b.pages = "e3"; }, true},
      {"last page only", [](Paper&, Paper& b) { b.pages = "250"; }, true},
      {"article number against pages",
       [](Paper& a, Paper& b) {
         // An article number and a page range cannot be compared, so the mismatch counts as
         // unknown, not as a conflict.
         a.pages = "e12724";
         b.pages = "1-6";
       },
       true},
      {"generic title, other number of the journal",
       [](Paper& a, Paper& b) {
         // A title such as this recurs in a journal, so the same author list, venue, volume and
         // year are not enough when no pages are known and just one record has an issue.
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
  });
}

TEST_CASE("titles that differ on the same pages") {
  checkCases({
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
         // `a` gets the German title while `b` keeps the English one in brackets. The brackets
         // mark a translation; an unmarked title that disagrees keeps the papers apart, as in the
         // row above.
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
  });
}

TEST_CASE("notices, guidelines and conference papers") {
  checkCases({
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
  });
}

TEST_CASE("preprints and their articles") {
  checkCases({
      {"arXiv preprint of the article",
       [](Paper& a, Paper& b) {
         // The preprint has no venue, volume, issue or pages and is a year older; those gaps must
         // not count against it.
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
         // Two different DOIs keep records apart in the identifier cases; this one belongs to a
         // preprint, so it may differ from the article's.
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
  });
}

TEST_CASE("a merged paper keeps the best of its records") {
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
  // Both records name this preprint DOI, a link that holds although the titles, years and venues
  // differ.
  pre.preprintDoi = "10.48550/arxiv.1903.01234";
  pre.venue = "arXiv";
  Paper pub = paper("Graphene field-effect sensors for gas detection", {"Lopez, A."}, 2019, "OpenAlex");
  pub.doi = "10.1000/graphene.2019.001";
  pub.preprintDoi = "10.48550/arxiv.1903.01234";
  pub.venue = "Sensors and Actuators B";
  pub.volume = "290";
  // The preprint goes first, so the published DOI, venue and year checked below cannot come from
  // simply keeping the first record.
  auto both = mergePapers({{pre}, {pub}});
  CHECK_MESSAGE(both.papers.size() == 1, "preprint and article merge");
  const auto& merged = both.papers.at(0);
  CHECK_MESSAGE(merged.doi.value_or("") == "10.1000/graphene.2019.001", "published DOI first");
  CHECK_MESSAGE(merged.preprintDoi.value_or("") == "10.48550/arxiv.1903.01234", "preprint DOI kept");
  CHECK_MESSAGE(merged.arxivId == "1903.01234", "arXiv id kept");
  // Joined into one text, so that venue, volume and year must all be the article's: a mix such as
  // "arXiv 290 2018" fails.
  CHECK_MESSAGE(merged.venue.value_or("") + " " + merged.volume + " " + std::to_string(merged.year.value_or(0)) ==
                    "Sensors and Actuators B 290 2019",
                "the journal's place and year");
}

// The groups must not depend on the order in which sources answered: a record that carries one
// paper's DOI and another record's title joins both, whichever came first.
TEST_CASE("merged groups do not depend on the order of the records") {
  std::vector<Paper> records;
  auto add = [&](std::string title, std::vector<std::string> authors, int year, std::function<void(Paper&)> more = {}) {
    // The source name is the record's index, r0, r1 and so on, taken before it is added. Merged
    // papers collect their sources, so the names later show which records went into a group.
    Paper p = paper(std::move(title), std::move(authors), year, "r" + std::to_string(records.size()));
    if (more) more(p);
    records.push_back(std::move(p));
  };
  add("Graphene sensors for gas detection at ppb levels", {"Ana Lopez"}, 2019, [](Paper& p) { p.doi = "10.1/g"; });
  // This record is the bridge: it shares its DOI with r0 and its title with r2 and r3, while r0
  // has no such tie to them.
  add("Gas detection with graphene sensors: a review", {"Lopez, A"}, 2019, [](Paper& p) { p.doi = "10.1/g"; });
  add("Gas detection with graphene sensors: a review", {"Ana Lopez"}, 2019);
  add("Gas detection with graphene sensors: a review [Review] [40 refs]", {"Lopez, Ana"}, 2019);
  add("Flexible graphene electrodes for wearable biosensing", {"Carla Diaz", "Dan Wu"}, 2021,
      [](Paper& p) { p.arxivId = "2101.7"; });
  add("Flexible graphene electrodes for wearable bio-sensing", {"Diaz, C.", "Wu, D."}, 2021,
      [](Paper& p) { p.doi = "10.1/f"; });
  // r5 and r6 have different DOIs, so they cannot be one paper, while r4 fits either. It has to
  // end up with the same one in each order.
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

  // Sets of sets drop the order of papers and of sources, leaving just which records belong
  // together.
  auto groupsOf = [](const std::vector<Paper>& list) {
    std::set<std::set<std::string>> groups;
    for (const auto& p : mergePapers({list}).papers)
      groups.insert(std::set<std::string>(p.sources.begin(), p.sources.end()));
    return groups;
  };
  const auto expected = groupsOf(records);
  // r0 to r3 form one group, r4 to r6 two, and the two editorials and r9 stand alone: 1 + 2 + 2 +
  // 1 = 6.
  CHECK_MESSAGE(expected.size() == 6u, "papers among the records");
  CHECK_MESSAGE(expected.count({"r0", "r1", "r2", "r3"}) == 1, "a DOI and a title join four records");
  // A fixed seed makes the orders repeat from run to run, so a failing round can be run again.
  std::mt19937 shuffle(7);
  for (int round = 0; round < 30; ++round) {
    auto order = records;
    std::shuffle(order.begin(), order.end(), shuffle);
    CHECK_MESSAGE(groupsOf(order) == expected, fmt::format("same groups in shuffled order {}", round));
  }
}

// Pages as databases print them: first and last page, folded; a count of pages is no place.
TEST_CASE("pages are read as a range and compared") {
  using merging::Pages;
  // Each row is the printed text, then the first and last page expected. A shortened last page
  // borrows its leading digits from the first, so 1297-306 ends at 1306 and 901-7 at 907; leading
  // zeros go; a lone article number has no last page.
  const std::vector<std::tuple<std::string, std::string, std::string>> ranges = {
      {"S417-S429", "s417", "s429"}, {"1297-306", "1297", "1306"}, {"246\u2013250", "246", "250"},
      {"pp.5-9", "5", "9"},          {"e1002", "e1002", ""},       {"901-7; quiz 907", "901", "907"},
      {"1-113, iii-iv", "1", "113"}, {"215 p.", "", ""},           {"0012-0015", "12", "15"},
  };
  for (const auto& [text, first, last] : ranges) {
    auto r = merging::parsePages(text);
    CHECK_MESSAGE(r.first + "|" + r.last == first + "|" + last, text);
  }
  // Sharing the first page is Same, while matching just the last page, or differing by a letter
  // prefix, is Loose. Unknown means there is nothing to compare; Conflict means both places are
  // known and disagree.
  const std::vector<std::tuple<std::string, std::string, Pages>> pairs = {
      {"246-250", "246", Pages::Same},         {"487-488", "488", Pages::Loose},
      {"S417-S429", "417-429", Pages::Loose},  {"e12724", "1-6", Pages::Unknown},
      {"246-250", "", Pages::Unknown},         {"246-250", "120-125", Pages::Conflict},
      {"246-250", "250-254", Pages::Conflict},
  };
  for (const auto& [x, y, want] : pairs)
    CHECK_MESSAGE(merging::comparePages(merging::parsePages(x), merging::parsePages(y)) == want, (x + " / " + y));
}

TEST_CASE("author lists are compared person by person") {
  using merging::Authors;
  auto forms = [](const std::vector<std::string>& names) {
    std::vector<merging::AuthorForm> out;
    for (const auto& n : names) out.push_back(merging::makeAuthorForm(n));
    return out;
  };
  const std::vector<std::string> ours = {"Ana S\u00F8rensen", "Ben Kim", "Carla Diaz"};
  // Strong survives swapped names, initials, a dropped letter and a missing third author. Weak is
  // part of that: the first author alone, or the others without the first. No shared person is a
  // Conflict, but an empty list is Unknown, since a missing list contradicts nothing.
  const std::vector<std::tuple<std::string, std::vector<std::string>, Authors>> cases = {
      {"surname first, initials", {"Sorensen, A.", "Kim, B", "Diaz, C"}, Authors::Strong},
      {"a letter dropped", {"Ana Srensen", "Ben Kim"}, Authors::Strong},
      {"particle and swapped names", {"Sorensen Ana", "Kim Ben", "Diaz Carla"}, Authors::Strong},
      {"first author only", {"A. Sorensen", "Dan Wu", "Eva Berg"}, Authors::Weak},
      {"others without the first", {"Ben Kim", "Carla Diaz"}, Authors::Weak},
      {"other people", {"Dan Wu", "Eva Berg"}, Authors::Conflict},
      {"no authors", {}, Authors::Unknown},
  };
  for (const auto& [name, theirs, want] : cases)
    CHECK_MESSAGE(merging::compareAuthors(forms(ours), forms(theirs)) == want, name);
  CHECK(merging::samePerson(merging::makeAuthorForm("von Pawel, J"), merging::makeAuthorForm("Jan von Pawel")));
  CHECK_FALSE(merging::samePerson(merging::makeAuthorForm("Ana Kim"), merging::makeAuthorForm("Ana Kimura")));
}

// Each decision names the rule that made it, and its score says how sure the join is.
TEST_CASE("a pair is decided by a named rule") {
  // Hides the outer Case within this test: it expects a rule and a score where that one expects
  // joined or not.
  struct Case {
    std::string name;
    std::function<void(Paper&, Paper&)> shape;
    std::string rule;
    int score;
  };
  // Pairs kept apart score 0; joins score from 58, for a translated title held up by pages and
  // authors, to 103 for identical records.
  const std::vector<Case> cases = {
      {"same record", [](Paper&, Paper&) {}, "same title", 103},
      {"a subtitle lost", [](Paper&, Paper& b) { b.title += ": a cohort study of three thousand women"; },
       "title runs on, same place", 68},
      {"translated",
       [](Paper& a, Paper& b) {
         a.title = "Zervixkarzinom-Screening mit HPV-Test bei Frauen \u00FCber drei\u00DFig";
         b.title = "[" + b.title + "]";
       },
       "translated title, same pages and authors", 58},
      {"other title, same pages", [](Paper&, Paper& b) { b.title = "Antibiotic prophylaxis before dental extraction"; },
       "titles differ", 0},
      {"other volume", [](Paper&, Paper& b) { b.volume = "52"; }, "other volume", 0},
      {"other DOI",
       [](Paper& a, Paper& b) {
         a.doi = "10.1/a";
         b.doi = "10.1/b";
       },
       "different identifiers", 0},
      {"erratum", [](Paper&, Paper& b) { b.title = "Erratum: " + b.title; }, "a notice about the other", 0},
      {"preprint a year before",
       [](Paper&, Paper& b) {
         b.arxivId = "1811.00042";
         b.venue.reset();
         b.volume = b.issue = b.pages = "";
         b.year = 2018;
       },
       "preprint of the same title", 97},
  };
  for (const auto& c : cases) {
    Paper a = article();
    Paper b = a;
    c.shape(a, b);
    const auto x = merging::makeProfile(a), y = merging::makeProfile(b);
    // Both directions must give the same rule and score, since the order in which two records meet
    // says nothing about them.
    for (const auto& d : {merging::decide(x, y), merging::decide(y, x)}) {
      CHECK_MESSAGE(d.rule == c.rule, (c.name + ": " + std::string(d.rule)));
      CHECK_MESSAGE(d.score == c.score, (c.name + ": " + std::to_string(d.score)));
    }
  }
}
