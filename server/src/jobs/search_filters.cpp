/*
 * Turns a stored search row into SearchFilters and tests papers against them. The tests are split
 * by the data they need, so a caller can reject on numbers before folding any text. The filter's
 * own phrases are folded in the constructor and reused for every paper.
 */
#include "jobs/search_filters.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace quillory {

SearchFilters filtersOf(const SearchRow& s) {
  SearchFilters filters;
  filters.query = s.query;
  filters.context = s.context.value_or("");
  if (s.researcherNames) filters.researcherNames = splitList(*s.researcherNames, ',');
  filters.yearStart = s.yearStart;
  filters.yearEnd = s.yearEnd;
  filters.author = s.authorFilter;
  filters.minCitations = s.minCitations;
  if (s.excludeKeywords) filters.excludeKeywords = splitList(*s.excludeKeywords, ',');
  filters.wanted = s.numResults;
  return filters;
}

std::vector<std::string> foldedPhrases(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts)
    if (auto folded = foldForMatch(t); !folded.empty()) out.push_back(std::move(folded));
  return out;
}

// Holds a reference to `filters`, which must outlive this object; only the phrases are copies.
PaperFilter::PaperFilter(const SearchFilters& filters)
    : filters_(filters), excluded_(foldedPhrases(filters.excludeKeywords)) {
  // An author filter that folds to nothing keeps no paper.
  if (filters.author) author_ = foldForMatch(*filters.author);
}

bool PaperFilter::keepsNumbers(const Paper& p) const {
  const auto& f = filters_;
  // With either bound set a paper needs a year, which also lets the next two lines dereference it.
  if ((f.yearStart || f.yearEnd) && !p.year) return false;
  if (f.yearStart && *p.year < *f.yearStart) return false;
  if (f.yearEnd && *p.year > *f.yearEnd) return false;
  // An unknown citation count is taken as 0, so it passes a minimum of 0 but not of 1.
  return !f.minCitations || p.citations.value_or(0) >= *f.minCitations;
}

bool PaperFilter::keepsAuthors(const FoldedText& authors) const { return !author_ || authors.hasPhrase(*author_); }

bool PaperFilter::keepsTexts(const FoldedText& title, const FoldedText& abstract) const {
  return std::none_of(excluded_.begin(), excluded_.end(),
                      [&](const std::string& k) { return title.hasPhrase(k) || abstract.hasPhrase(k); });
}

}  // namespace quillory
