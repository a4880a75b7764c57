/*
 * Prepares a snowball from its parent search and, once the sources' answers are merged, sifts them
 * against that parent. The SnowballParent built first supplies both the question put to the
 * sources and the papers the answers are later compared with.
 */
#include "jobs/snowball.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "merging/grouping.hpp"
#include "merging/profile.hpp"

namespace quillory {

namespace {

Seed seedOf(const StoredPaper& sp) {
  Seed s;
  s.id = sp.id;
  s.doi = sp.paper.doi.value_or("");
  s.openalexId = sp.paper.openalexId;
  s.pmid = sp.paper.pmid;
  s.arxivId = sp.paper.arxivId;
  s.s2Id = sp.paper.s2Id;
  return s;
}

// Sorting comes first because unique drops only adjacent repeats and set_union needs sorted input.
// A seed in both lists counts once: referencedBy {3, 5} and citing {5, 9} give three links and
// "both".
void settleLinks(Paper& p) {
  for (auto* seeds : {&p.referencedBy, &p.citing}) {
    std::sort(seeds->begin(), seeds->end());
    seeds->erase(std::unique(seeds->begin(), seeds->end()), seeds->end());
  }
  std::vector<long long> either;
  std::set_union(p.referencedBy.begin(), p.referencedBy.end(), p.citing.begin(), p.citing.end(),
                 std::back_inserter(either));
  p.seedLinks = static_cast<int>(either.size());
  p.relation = p.referencedBy.empty() ? "citation" : p.citing.empty() ? "reference" : "both";
}

}  // namespace

std::optional<SnowballParent> snowballParent(SearchStore& searches, const SearchRow& s) {
  if (!s.parentId || !searches.get(*s.parentId, s.userId)) return std::nullopt;
  SnowballParent out;
  std::unordered_map<long long, std::size_t> byId;
  auto stored = searches.allPapers(*s.parentId);
  for (std::size_t i = 0; i < stored.size(); ++i) byId.emplace(stored[i].id, i);
  for (auto id : s.seedIds) {
    auto it = byId.find(id);
    // An id the parent no longer holds is skipped, so there may be fewer seeds than seedIds.
    if (it == byId.end()) continue;
    out.query.seeds.push_back(seedOf(stored[it->second]));
    out.seedPapers.push_back(stored[it->second].paper);
  }
  // Moved only after the seeds were copied from the same rows; a seed therefore stands in both
  // lists.
  for (auto& sp : stored) out.papers.push_back(std::move(sp.paper));
  const auto direction = s.direction.value_or("both");
  // No direction, or any value but "forward" and "backward", follows both kinds of link.
  out.query.references = direction != "forward";
  out.query.citations = direction != "backward";
  out.query.wanted = s.numResults;
  return out;
}

std::vector<Paper> weighAgainstParent(std::vector<Paper> merged, const SnowballParent& parent, bool includeKnown) {
  // Done before profiling, so that positions in merged still match those in root.
  std::erase_if(merged, [](const Paper& p) { return p.title.empty(); });
  // Seeds, then the parent's other papers, then the merged ones: a group's root is its first
  // record, so a group that holds one of the parent's papers has a root among the parent's.
  std::vector<merging::Profile> profiles;
  profiles.reserve(parent.seedPapers.size() + parent.papers.size() + merged.size());
  for (const std::vector<Paper>* list : {&parent.seedPapers, &parent.papers, &std::as_const(merged)})
    for (const auto& p : *list) profiles.push_back(merging::makeProfile(p));
  const auto root = merging::groupRecords(profiles).group;
  const std::size_t seeds = parent.seedPapers.size(), known = seeds + parent.papers.size();
  std::vector<Paper> out;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    // With 2 seeds and 10 parent papers, merged[0] is record 12: root 1 means a seed, 7 a parent's
    // paper, 12 or more a new one.
    const auto r = root[known + i];
    if (r < seeds) continue;  // a seed is never its own snowball's result
    auto& p = merged[i];
    p.inParent = r < known;
    if (p.inParent && !includeKnown) continue;
    settleLinks(p);
    if (p.seedLinks > 0) out.push_back(std::move(p));
  }
  return out;
}

}  // namespace quillory
