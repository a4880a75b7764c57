// Merging of papers found by several sources, then filtering and ranking for one search.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "domain/paper.hpp"

namespace quillory {

struct MergeOutcome {
  std::vector<Paper> papers;
  int totalFound = 0;
  int duplicatesRemoved = 0;
};

// Lists come in source order; a paper found by several keeps every source name in that order.
// Records are one paper when they share an identifier (DOI, arXiv id, PMID, PMC id, or a
// preprint's DOI named by the published record), or when title, authors, year, venue, volume
// and pages agree after normalisation; different DOIs, volumes, numbers or pages keep records
// apart. Matches join transitively, so the groups do not depend on the order of the records.
// A preprint and its published version become one paper whose DOI is the published one, with
// the preprint's in preprintDoi.
MergeOutcome mergePapers(const std::vector<std::vector<Paper>>& perSource);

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

// Applies the filters, scores relevance and quality, sorts best first and keeps `wanted`.
std::vector<Paper> filterAndRank(std::vector<Paper> papers, const SearchFilters& filters);

}  // namespace quillory
