// Identifiers of a record or of a group of records (DOIs, arXiv id, PMID, PMC id), and the one
// place that says when two of them name different papers.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "domain/paper.hpp"

namespace quillory::merging {

// Normalised: DOIs and arXiv ids lower case without version, PMIDs without leading zeros, PMC ids
// as "PMC" and digits. A record holds at most one of each kind but DOIs; a group holds its
// records' together.
struct Identifiers {
  std::vector<std::string> publishedDois, preprintDois, arxiv, pmid, pmcid;
};

Identifiers identifiersOf(const Paper& p);

// Different identifiers of one kind are different papers. A preprint's DOI is no conflict with
// its published version's, as the two are kept apart.
bool identifiersConflict(const Identifiers& a, const Identifiers& b);

void addIdentifiers(Identifiers& into, const Identifiers& from);

// One key per identifier ("doi:10.1/x", "arxiv:2101.1"): records that share one are one paper.
std::vector<std::string> identifierKeys(const Identifiers& ids);

// Both hold something, and nothing in common.
bool disjoint(const std::vector<std::string>& a, const std::vector<std::string>& b);
void addUnique(std::vector<std::string>& into, const std::vector<std::string>& from);

// Preprint servers' DOIs.
bool isPreprintDoi(std::string_view doi);

// A record of the preprint itself: it names no published version. `venueWords` are the folded
// words of its venue, when the caller has them.
bool isPreprintRecord(const Paper& p, const std::vector<std::string>* venueWords = nullptr);

}  // namespace quillory::merging
