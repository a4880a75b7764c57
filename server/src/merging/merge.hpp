// Merging of the papers that several sources found: one paper for each group of records that
// name it, keeping the best each record knows.
#pragma once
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
// preprint's DOI named by the published record), or when the match rules (merging/rules.hpp)
// find title, authors, year, venue, volume and pages to agree after normalisation. Matches join
// transitively, so the groups do not depend on the order of the records. A preprint and its
// published version become one paper whose DOI is the published one, with the preprint's in
// preprintDoi.
MergeOutcome mergePapers(const std::vector<std::vector<Paper>>& perSource);

}  // namespace quillory
