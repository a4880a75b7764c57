// The steps of a snowball's run that differ from a query's: its seeds, read from the parent
// search, the question each source is asked, and the merged papers weighed against the parent.
#pragma once
#include <optional>
#include <stdexcept>
#include <vector>

#include "domain/paper.hpp"
#include "sources/source.hpp"
#include "store/searches.hpp"

namespace quillory {

// What a snowball follows: its parent's papers, and among them the seeds, in the order named.
struct SnowballParent {
  std::vector<Paper> papers;
  std::vector<Paper> seedPapers;
  LinkQuery query;
};

// Nothing when the parent search is gone (deleted since the snowball was queued).
std::optional<SnowballParent> snowballParent(SearchStore& searches, const SearchRow& snowball);

// The merged papers that are no seed, each marked with its links and whether the parent holds it
// (by the merging's identity: identifiers, then the guarded bibliographic match), the parent's
// left out unless the snowball keeps them; title-less records (a reference known only by its
// DOI that no source described) are dropped.
std::vector<Paper> weighAgainstParent(std::vector<Paper> merged, const SnowballParent& parent, bool includeKnown);

}  // namespace quillory
