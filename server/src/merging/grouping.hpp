// Grouping records into papers: union-find over shared identifiers, then over the pairs that
// blocking keys bring together, strongest match first, each join only while the group can still
// be one paper.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "merging/profile.hpp"

namespace quillory::merging {

struct Join {
  std::size_t a, b;       // records, by index
  std::string_view rule;  // a shared identifier's kind, or the match rule
  int score;              // the match's; 0 for a shared identifier
  bool made;              // false: the joined group would have held two papers
};

struct Grouping {
  std::vector<std::size_t> group;  // per record: the smallest index in its group
  std::vector<Join> joins;         // in the order they were tried
};

Grouping groupRecords(const std::vector<Profile>& profiles);

// Two records are compared only when they share a key; keys are hashed, so a collision costs
// only a comparison.
std::vector<std::uint64_t> blockKeys(const Profile& p);

}  // namespace quillory::merging
