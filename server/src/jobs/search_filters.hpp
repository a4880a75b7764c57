// A search's filters and what ranking reads from it; the filters' texts are folded once, so
// "Lopez" keeps "Ana López" and "plasmonic" drops "Plasmónic".
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "domain/paper.hpp"
#include "store/searches.hpp"
#include "util/fold.hpp"

namespace quillory {

struct SearchFilters {
  std::string query;
  std::string context;
  std::vector<std::string> researcherNames;
  std::optional<int> yearStart;
  std::optional<int> yearEnd;
  std::optional<std::string> author;
  std::optional<long long> minCitations;
  std::vector<std::string> excludeKeywords;
  int wanted = 100;
};

// A stored search's filters, its number of results and the texts ranking reads.
SearchFilters filtersOf(const SearchRow& search);

// The filters of one search, folded once for all its papers.
class PaperFilter {
 public:
  explicit PaperFilter(const SearchFilters& filters);

  // Years and citations.
  bool keepsNumbers(const Paper& p) const;
  // The author filter, against the paper's authors folded.
  bool keepsAuthors(const FoldedText& authors) const;
  // The excluded keywords, against the paper's title and abstract folded.
  bool keepsTexts(const FoldedText& title, const FoldedText& abstract) const;

 private:
  const SearchFilters& filters_;
  std::optional<std::string> author_;
  std::vector<std::string> excluded_;
};

// Author names, researcher names and excluded keywords, each folded to a phrase; ones that fold
// to nothing are left out.
std::vector<std::string> foldedPhrases(const std::vector<std::string>& texts);

}  // namespace quillory
