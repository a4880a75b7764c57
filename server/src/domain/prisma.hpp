// The counts of a search's PRISMA 2020 flow: identification, screening and inclusion.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillory {

// Records identified and kept through the snowballs that follow a search's papers.
struct CitationSearching {
  long long snowballs = 0;
  long long identified = 0;
  long long kept = 0;
};

struct PrismaCounts {
  // Source name -> records it returned before merging; empty when the search predates the
  // per-source counts, whose total is then the search's total_found alone.
  std::vector<std::pair<std::string, long long>> perSource;
  long long identified = 0;
  long long duplicatesRemoved = 0;
  long long removedOther = 0;  // left out by the search's filters and its number of results
  long long screened = 0;      // papers with a decision
  long long included = 0;
  long long excluded = 0;
  long long maybe = 0;
  long long undecided = 0;
  // Reason -> papers excluded for it, most frequent first.
  std::vector<std::pair<std::string, long long>> exclusionReasons;
  std::optional<CitationSearching> citationSearching;  // only for a search with snowballs
};

// The key under which exclusions without a reason are counted.
inline constexpr const char* kNoReasonGiven = "No reason given";

}  // namespace quillory
