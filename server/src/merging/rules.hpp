// Whether two records are one paper, decided by an ordered table of named rules: the first rule
// whose condition holds decides. Rules that keep a pair apart come first and score 0; the others
// score how sure the match is, and groups are joined strongest match first.
#pragma once
#include <string_view>
#include <vector>

#include "merging/profile.hpp"

namespace quillory::merging {

struct MatchDecision {
  int score = 0;          // 0: not one paper, or merging cannot tell
  std::string_view rule;  // the rule that decided
};

// Callers pass a pair in one fixed order (by fingerprint), so that the order in which the
// sources answered cannot change a decision.
MatchDecision decide(const Profile& a, const Profile& b);

struct RuleInfo {
  std::string_view name;
  int score;  // before the adjustments below; 0 keeps a pair apart
};

// Every rule in the order it is read, then the adjustments made to a match's score.
std::vector<RuleInfo> matchRules();
std::vector<RuleInfo> scoreAdjustments();

}  // namespace quillory::merging
