#include "merging/rules.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include "merging/comparisons.hpp"

namespace quillory::merging {

namespace {

bool differ(const std::string& a, const std::string& b) { return !a.empty() && !b.empty() && a != b; }

// What one pair of records has in common. Titles, authors and venues are compared when a rule
// first asks, so the cheap rules that keep most pairs apart cost no more than they read.
class PairEvidence {
 public:
  PairEvidence(const Profile& x, const Profile& y)
      : a(x),
        b(y),
        preprintPair(x.preprint != y.preprint),
        yearGap(x.year && y.year ? std::abs(*x.year - *y.year) : 0),
        pages(comparePages(x.pages, y.pages)),
        sameVolume(!x.volume.empty() && x.volume == y.volume),
        sameIssue(sameVolume && !x.issue.empty() && x.issue == y.issue),
        located(sameVolume && pages == Pages::Same),
        sameLastPage(!x.pages.last.empty() && x.pages.last == y.pages.last) {}

  const Profile& a;
  const Profile& b;
  const bool preprintPair;  // one is a preprint, the other not
  const int yearGap;        // 0 when a year is unknown
  const Pages pages;
  const bool sameVolume, sameIssue;
  const bool located;  // the same first page of the same volume
  const bool sameLastPage;

  const TitleComparison& title() const {
    if (!title_) title_ = compareTitles(a, b);
    return *title_;
  }
  TitleMatch titleLevel() const { return title().level; }
  bool exactTitle() const { return titleLevel() == TitleMatch::Exact; }
  bool nearTitle() const { return titleLevel() >= TitleMatch::Near || titleLevel() == TitleMatch::PartialLong; }
  bool recurringTitle() const { return a.titles.front().recurring || b.titles.front().recurring; }
  bool translatedTitle() const { return a.translatedTitle || b.translatedTitle; }

  Authors authors() const {
    if (!authors_) authors_ = compareAuthors(a.authors, b.authors);
    return *authors_;
  }
  bool strongAuthors() const { return authors() == Authors::Strong; }

  Venue venue() const {
    if (!venue_) venue_ = compareVenues(a, b);
    return *venue_;
  }
  bool sameVenue() const { return venue() == Venue::Compatible; }

 private:
  mutable std::optional<TitleComparison> title_;
  mutable std::optional<Authors> authors_;
  mutable std::optional<Venue> venue_;
};

using E = PairEvidence;

struct Rule {
  std::string_view name;
  bool (*holds)(const E&);
  int score;
};

// One number of a venue does not print one title of the same authors twice: there one record
// garbled its pages.
bool garbledPages(const E& e) {
  return e.sameIssue && e.yearGap == 0 && e.exactTitle() && !e.title().numbersDiffer && e.strongAuthors() &&
         e.sameVenue();
}

// Unlike titles leave only a title marked as translated, on the same pages of the same number.
bool translatedOnSamePages(const E& e) {
  return e.translatedTitle() && e.sameVolume && !differ(e.a.issue, e.b.issue) && e.pages == Pages::Same &&
         !e.a.pages.last.empty();
}

const Rule kRules[] = {
    // Two papers, whatever else agrees.
    {"different identifiers", [](const E& e) { return identifiersConflict(e.a.ids, e.b.ids); }, 0},
    // A preprint often appears a year or two before its journal version; an online-first record
    // a year before the printed journal.
    {"years too far apart", [](const E& e) { return e.yearGap > (e.preprintPair ? 2 : 1); }, 0},
    // Same title and authors in another volume or number of the venue is another paper. (A
    // preprint has neither.)
    {"other volume", [](const E& e) { return !e.preprintPair && differ(e.a.volume, e.b.volume); }, 0},
    {"other number and pages",
     [](const E& e) { return !e.preprintPair && differ(e.a.issue, e.b.issue) && e.pages != Pages::Same; }, 0},
    {"a notice about the other", [](const E& e) { return e.title().notice; }, 0},
    {"titles differ", [](const E& e) { return e.titleLevel() == TitleMatch::None && !translatedOnSamePages(e); }, 0},
    {"other authors", [](const E& e) { return e.authors() == Authors::Conflict; }, 0},
    {"other pages", [](const E& e) { return !e.preprintPair && e.pages == Pages::Conflict && !garbledPages(e); }, 0},

    // "Editorial" of one author in one venue and year: only the place in the venue tells.
    {"recurring title in one place",
     [](const E& e) { return e.recurringTitle() && e.exactTitle() && e.located && e.yearGap == 0; }, 60},
    {"recurring title elsewhere", [](const E& e) { return e.recurringTitle(); }, 0},

    // "Type I" and "Type II", "HPV16" and "HPV18": one digit apart is another paper, unless
    // everything else says it is a typo.
    {"numbers in titles differ, all else the same",
     [](const E& e) {
       return e.title().numbersDiffer && e.titleLevel() >= TitleMatch::Close && e.located && e.strongAuthors() &&
              e.yearGap == 0;
     },
     50},
    {"numbers in titles differ", [](const E& e) { return e.title().numbersDiffer; }, 0},

    // A preprint and its journal version: no venue or pages in common, the title often reworded
    // on the way; the authors carry the weight.
    {"preprint without authors", [](const E& e) { return e.preprintPair && e.authors() == Authors::Unknown; }, 0},
    {"preprint of the same title", [](const E& e) { return e.preprintPair && e.exactTitle(); }, 100},
    {"preprint of a near title", [](const E& e) { return e.preprintPair && e.nearTitle(); }, 90},
    {"preprint of a related title by the same authors",
     [](const E& e) { return e.preprintPair && e.titleLevel() != TitleMatch::None && e.strongAuthors(); }, 60},
    {"preprint of another title", [](const E& e) { return e.preprintPair; }, 0},

    // One year.
    {"same title and place, authors unknown",
     [](const E& e) {
       return e.yearGap == 0 && e.authors() == Authors::Unknown &&
              ((e.nearTitle() && e.located) || (e.exactTitle() && e.sameVenue()));
     },
     40},
    {"authors unknown", [](const E& e) { return e.yearGap == 0 && e.authors() == Authors::Unknown; }, 0},
    {"same title", [](const E& e) { return e.yearGap == 0 && e.exactTitle(); }, 100},
    {"near title", [](const E& e) { return e.yearGap == 0 && e.nearTitle(); }, 90},
    {"close title, same authors and venue",
     [](const E& e) {
       return e.yearGap == 0 && e.titleLevel() == TitleMatch::Close && e.strongAuthors() &&
              (e.located || e.sameVenue());
     },
     70},
    // A subtitle or a leading label dropped, or a title cut off.
    {"title runs on, same place",
     [](const E& e) {
       return e.yearGap == 0 && e.titleLevel() == TitleMatch::PartialShort &&
              (e.located || (e.strongAuthors() && e.sameVenue() && e.pages == Pages::Same));
     },
     65},
    {"translated title, same pages and authors",
     [](const E& e) {
       return e.yearGap == 0 && e.strongAuthors() && e.located && e.sameLastPage && e.venue() != Venue::Different;
     },
     55},

    // A year apart: an online-first record and the printed one, in one venue. Without the venue
    // to say so it may as well be a conference paper and its journal version, or a thesis and a
    // later paper of it.
    {"online first and in print",
     [](const E& e) {
       return e.yearGap != 0 && e.nearTitle() && e.authors() != Authors::Unknown && (e.located || e.sameVenue());
     },
     45},
};

// Made to a match's score, to order the joins of equal rules.
const Rule kAdjustments[] = {
    {"preprint a year or two before", [](const E& e) { return e.preprintPair && e.yearGap > 0; }, -5},
    {"first authors and half the others the same", [](const E& e) { return e.strongAuthors(); }, 2},
    {"same volume and first page", [](const E& e) { return e.located; }, 1},
};

}  // namespace

MatchDecision decide(const Profile& a, const Profile& b) {
  const PairEvidence e(a, b);
  for (const auto& rule : kRules) {
    if (!rule.holds(e)) continue;
    int score = rule.score;
    if (score > 0)
      for (const auto& adjustment : kAdjustments)
        if (adjustment.holds(e)) score += adjustment.score;
    return {score, rule.name};
  }
  return {0, "no rule fits"};
}

std::vector<RuleInfo> matchRules() {
  std::vector<RuleInfo> out;
  for (const auto& r : kRules) out.push_back({r.name, r.score});
  return out;
}

std::vector<RuleInfo> scoreAdjustments() {
  std::vector<RuleInfo> out;
  for (const auto& r : kAdjustments) out.push_back({r.name, r.score});
  return out;
}

}  // namespace quillory::merging
