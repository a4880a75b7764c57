// Ranking of one search's merged papers: the search's filters applied, then relevance to its
// query and context and quality scored, best first.
#pragma once
#include <vector>

#include "domain/paper.hpp"
#include "jobs/search_filters.hpp"

namespace quillory {

// Applies the filters, scores relevance and quality, sorts best first and keeps `wanted`.
std::vector<Paper> filterAndRank(std::vector<Paper> papers, const SearchFilters& filters);

// A snowball's papers, best first: the most seeds linked, then citations, then the newest; keeps
// `wanted`. Relevance is the share of the `seeds` a paper is linked to.
std::vector<Paper> rankByLinks(std::vector<Paper> papers, std::size_t seeds, int wanted);

}  // namespace quillory
