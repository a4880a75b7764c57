#include "merging/grouping.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_map>

#include "merging/identifiers.hpp"
#include "merging/rules.hpp"

namespace quillory::merging {

namespace {

// What a group holds, to tell whether joining another keeps it one paper.
struct Cluster {
  Identifiers ids;
  std::vector<std::string> volumes;  // of published records: a preprint has none
  std::optional<int> minYear, maxYear;
  bool anyPreprint = false, anyPublished = false;
};

// A chain of fair matches must not join two papers that each carry their own identifier or
// volume, nor records further apart in time than one paper's versions are.
bool stayOnePaper(const Cluster& x, const Cluster& y) {
  if (identifiersConflict(x.ids, y.ids) || disjoint(x.volumes, y.volumes)) return false;
  if (!x.minYear || !y.minYear) return true;
  int span = std::max(*x.maxYear, *y.maxYear) - std::min(*x.minYear, *y.minYear);
  bool mixed = (x.anyPreprint || y.anyPreprint) && (x.anyPublished || y.anyPublished);
  return span <= (mixed ? 2 : 1);
}

void absorbCluster(Cluster& lead, const Cluster& other) {
  addIdentifiers(lead.ids, other.ids);
  addUnique(lead.volumes, other.volumes);
  if (other.minYear) {
    lead.minYear = lead.minYear ? std::min(*lead.minYear, *other.minYear) : other.minYear;
    lead.maxYear = lead.maxYear ? std::max(*lead.maxYear, *other.maxYear) : other.maxYear;
  }
  lead.anyPreprint = lead.anyPreprint || other.anyPreprint;
  lead.anyPublished = lead.anyPublished || other.anyPublished;
}

class Groups {
 public:
  explicit Groups(const std::vector<Profile>& profiles) : parent_(profiles.size()), clusters_(profiles.size()) {
    std::iota(parent_.begin(), parent_.end(), std::size_t{0});
    for (std::size_t i = 0; i < profiles.size(); ++i) {
      const auto& p = profiles[i];
      auto& c = clusters_[i];
      c.ids = p.ids;
      if (!p.preprint && !p.volume.empty()) c.volumes = {p.volume};
      c.minYear = c.maxYear = p.year;
      c.anyPreprint = p.preprint;
      c.anyPublished = !p.preprint;
    }
  }

  std::size_t find(std::size_t i) {
    while (parent_[i] != i) {
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }

  // Joins the groups of a and b; with `checked`, only when the joined group stays one paper.
  bool join(std::size_t a, std::size_t b, bool checked) {
    a = find(a);
    b = find(b);
    if (a == b) return true;
    if (checked && !stayOnePaper(clusters_[a], clusters_[b])) return false;
    if (a > b) std::swap(a, b);  // the smaller index leads: the same for any order of joins
    absorbCluster(clusters_[a], clusters_[b]);
    parent_[b] = a;
    return true;
  }

 private:
  std::vector<std::size_t> parent_;
  std::vector<Cluster> clusters_;
};

std::string_view identifierRule(const std::string& key) {
  if (key.rfind("doi:", 0) == 0) return "same DOI";
  if (key.rfind("arxiv:", 0) == 0) return "same arXiv id";
  if (key.rfind("pmid:", 0) == 0) return "same PMID";
  return "same PMC id";
}

// Candidate pairs as (lower index << 32 | higher index), each once.
std::vector<std::uint64_t> candidatePairs(const std::vector<Profile>& profiles) {
  std::vector<std::pair<std::uint64_t, std::size_t>> keyed;
  for (std::size_t i = 0; i < profiles.size(); ++i)
    for (auto k : blockKeys(profiles[i])) keyed.emplace_back(k, i);
  std::sort(keyed.begin(), keyed.end());

  std::vector<std::uint64_t> candidates;
  auto consider = [&](std::size_t i, std::size_t j) {
    if (i == j) return;
    if (i > j) std::swap(i, j);
    candidates.push_back((static_cast<std::uint64_t>(i) << 32) | j);
  };
  constexpr std::size_t allPairsUpTo = 48, window = 12;
  std::vector<std::size_t> members;
  for (std::size_t start = 0; start < keyed.size();) {
    std::size_t end = start;
    members.clear();
    while (end < keyed.size() && keyed[end].first == keyed[start].first) members.push_back(keyed[end++].second);
    start = end;
    if (members.size() < 2) continue;
    if (members.size() <= allPairsUpTo) {
      for (std::size_t x = 0; x < members.size(); ++x)
        for (std::size_t y = x + 1; y < members.size(); ++y) consider(members[x], members[y]);
      continue;
    }
    // A crowded block ("the effect of", a common surname): neighbours in title order only.
    std::sort(members.begin(), members.end(), [&](std::size_t x, std::size_t y) {
      const auto& tx = profiles[x].titles.front().compact;
      const auto& ty = profiles[y].titles.front().compact;
      return tx != ty ? tx < ty : profiles[x].fingerprint < profiles[y].fingerprint;
    });
    for (std::size_t x = 0; x < members.size(); ++x)
      for (std::size_t y = x + 1; y < members.size() && y <= x + window; ++y) consider(members[x], members[y]);
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return candidates;
}

struct Edge {
  int strength;
  std::uint64_t low, high;  // the pair's fingerprints: an order that the input order cannot change
  std::size_t a, b;
  std::string_view rule;
};

// The matches among candidate pairs not already one paper by an identifier, strongest first.
std::vector<Edge> matches(const std::vector<Profile>& profiles, Groups& groups) {
  std::vector<Edge> edges;
  for (auto c : candidatePairs(profiles)) {
    const std::size_t i = static_cast<std::size_t>(c >> 32), j = static_cast<std::size_t>(c & 0xFFFFFFFFu);
    if (groups.find(i) == groups.find(j)) continue;
    const auto& x = profiles[i];
    const auto& y = profiles[j];
    // The decision sees the pair in fingerprint order, so it cannot depend on arrival order.
    auto d = x.fingerprint <= y.fingerprint ? decide(x, y) : decide(y, x);
    if (d.score > 0)
      edges.push_back(
          {d.score, std::min(x.fingerprint, y.fingerprint), std::max(x.fingerprint, y.fingerprint), i, j, d.rule});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) {
    if (x.strength != y.strength) return x.strength > y.strength;
    if (x.low != y.low) return x.low < y.low;
    return x.high < y.high;
  });
  return edges;
}

}  // namespace

// Titles give their first and last characters (a typo spoils one end, a dropped subtitle or note
// the other), the first author gives family name and year, and volume with first page catches
// retitled records.
std::vector<std::uint64_t> blockKeys(const Profile& p) {
  std::vector<std::uint64_t> keys;
  constexpr std::size_t span = 20;
  for (const auto& t : p.titles) {
    if (t.compact.empty()) continue;
    keys.push_back(fnv(fnv(kFnvSeed, "t<"), std::string_view(t.compact).substr(0, span)));
    if (t.compact.size() > span)
      keys.push_back(fnv(fnv(kFnvSeed, "t>"), std::string_view(t.compact).substr(t.compact.size() - span)));
  }
  if (!p.authors.empty() && !p.authors.front().family.empty()) {
    const auto family = fnv(fnv(kFnvSeed, "a:"), p.authors.front().family.front());
    if (p.year) {
      // Under its year and the next, so that records a year apart meet.
      keys.push_back(fnv(family, std::to_string(*p.year)));
      keys.push_back(fnv(family, std::to_string(*p.year + 1)));
    } else {
      keys.push_back(family);
    }
  }
  if (!p.volume.empty() && !p.pages.first.empty())
    keys.push_back(fnv(fnv(fnv(kFnvSeed, "v:"), p.volume), p.pages.first));
  return keys;
}

Grouping groupRecords(const std::vector<Profile>& profiles) {
  Grouping out;
  Groups groups(profiles);
  std::unordered_map<std::string, std::size_t> byIdentifier;
  for (std::size_t i = 0; i < profiles.size(); ++i)
    for (const auto& k : identifierKeys(profiles[i].ids)) {
      auto [it, fresh] = byIdentifier.emplace(k, i);
      if (fresh) continue;
      if (groups.find(it->second) != groups.find(i)) out.joins.push_back({it->second, i, identifierRule(k), 0, true});
      groups.join(it->second, i, false);
    }
  for (const auto& e : matches(profiles, groups)) {
    if (groups.find(e.a) == groups.find(e.b)) continue;
    out.joins.push_back({e.a, e.b, e.rule, e.strength, groups.join(e.a, e.b, true)});
  }
  out.group.resize(profiles.size());
  for (std::size_t i = 0; i < profiles.size(); ++i) out.group[i] = groups.find(i);
  return out;
}

}  // namespace quillory::merging
