/*
 * Scores, orders and cuts a list of papers in two ways. filterAndRank drops papers through
 * PaperFilter, then scores the rest with Relevance and quality; rankByLinks scores by links to a
 * snowball's seeds and drops nothing before the cut. Both write relevance and quality into the
 * papers, capped at 1 and rounded to three decimals, and both sort stably, so papers equal on
 * every key keep their incoming order.
 */
#include "jobs/ranking.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <unordered_set>

#include "util/fold.hpp"

namespace quillory {

namespace {

// Query and context words: folded, without stop words, each once.
std::vector<std::string> terms(const std::string& text) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (auto& w : foldWords(text))
    if (!isStopWord(w) && seen.insert(w).second) out.push_back(std::move(w));
  return out;
}

// Share of `words` found in any of `texts`.
double fraction(const std::vector<std::string>& words, std::initializer_list<const FoldedText*> texts) {
  // A search without context has no words here; 0 leaves that part out of the score and avoids
  // dividing 0 by 0.
  if (words.empty()) return 0.0;
  std::size_t hit = 0;
  for (const auto& w : words)
    if (std::any_of(texts.begin(), texts.end(), [&](const FoldedText* t) { return t->hasWord(w); })) ++hit;
  return static_cast<double>(hit) / static_cast<double>(words.size());
}

// Rounding makes near-equal scores tie, so citations decide between them: 0.61249 and 0.6121 both
// become 0.612.
double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// What relevance reads from the search, folded once for all papers.
struct Relevance {
  explicit Relevance(const SearchFilters& f)
      : queryTerms(terms(f.query)), contextTerms(terms(f.context)), researchers(foldedPhrases(f.researcherNames)) {}

  double of(const Paper& p, const FoldedText& authors, const FoldedText& title, const FoldedText& abstract) const {
    // Two query words, both in the title and one in the abstract, with sourceRank 1 and no
    // context, give 0.5 + 0.125 + 0.15 = 0.775.
    double score = 0.5 * fraction(queryTerms, {&title}) + 0.25 * fraction(queryTerms, {&abstract}) +
                   0.15 * p.sourceRank + 0.05 * fraction(contextTerms, {&title, &abstract});
    // With sourceRank 1 the weights above reach 0.95, so these bonuses can pass 1 and need the cap
    // below.
    for (const auto& name : researchers)
      if (authors.hasPhrase(name)) score += 0.05;
    if (p.sources.size() > 1) score += 0.05;
    return round3(std::min(1.0, score));
  }

  std::vector<std::string> queryTerms, contextTerms, researchers;
};

// Citations count on a log scale that is full at 9999: 99 of them give 0.8 * 2 / 4 = 0.4, and a
// venue lifts that to 0.6.
double quality(const Paper& p) {
  double cites = static_cast<double>(p.citations.value_or(0));
  return round3(std::min(1.0, 0.8 * std::min(1.0, std::log10(1.0 + cites) / 4.0) + (p.venue ? 0.2 : 0.0)));
}

}  // namespace

std::vector<Paper> filterAndRank(std::vector<Paper> papers, const SearchFilters& f) {
  const PaperFilter filter(f);
  const Relevance relevance(f);
  std::vector<Paper> kept;
  for (auto& p : papers) {
    // The number test comes first because it needs no folding; title and abstract are folded only
    // for papers that pass the author test too.
    if (!filter.keepsNumbers(p)) continue;
    // Each text is folded and split into words once, however many terms and phrases look in it.
    const FoldedText authors(p.authors);
    if (!filter.keepsAuthors(authors)) continue;
    const FoldedText title(p.title), abstract(p.abstract);
    if (!filter.keepsTexts(title, abstract)) continue;
    p.relevance = relevance.of(p, authors, title, abstract);
    p.quality = quality(p);
    kept.push_back(std::move(p));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Paper& a, const Paper& b) {
    if (a.relevance != b.relevance) return a.relevance > b.relevance;
    return a.citations.value_or(0) > b.citations.value_or(0);
  });
  if (static_cast<int>(kept.size()) > f.wanted) kept.resize(static_cast<std::size_t>(f.wanted));
  return kept;
}

std::vector<Paper> rankByLinks(std::vector<Paper> papers, std::size_t seeds, int wanted) {
  for (auto& p : papers) {
    // With no seeds the divisor is 1, not 0. A paper linked to 3 of 4 seeds gets 0.75.
    p.relevance =
        round3(std::min(1.0, static_cast<double>(p.seedLinks) / static_cast<double>(std::max<std::size_t>(seeds, 1))));
    p.quality = quality(p);
  }
  std::stable_sort(papers.begin(), papers.end(), [](const Paper& a, const Paper& b) {
    // Compares raw link counts, since rounding and the cap can give different counts the same
    // relevance.
    if (a.seedLinks != b.seedLinks) return a.seedLinks > b.seedLinks;
    if (a.citations.value_or(0) != b.citations.value_or(0)) return a.citations.value_or(0) > b.citations.value_or(0);
    return a.year.value_or(0) > b.year.value_or(0);
  });
  if (static_cast<int>(papers.size()) > wanted) papers.resize(static_cast<std::size_t>(wanted));
  return papers;
}

}  // namespace quillory
