// Throttles password guessing and the hashing it costs: a token bucket per client address, and
// per account and address an exponential back-off after repeated wrong passwords. Kept in memory,
// in tables of bounded size: a restart forgets it, and each process of a shared database counts
// on its own.
#pragma once
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "config.hpp"

namespace quillory {

// The part of a client address that one client holds: an IPv4 address whole (an IPv4-mapped
// IPv6 address too), an IPv6 address by its /64, which a provider hands to one customer. Text
// that is no address stays as it is.
std::string addressGroup(std::string_view address);

// A table of at most `capacity` entries that forgets the least recently used one to make room,
// so that whoever invents addresses or e-mails cannot make it grow; each use costs the same
// whatever its size.
template <typename Value>
class RecentTable {
 public:
  explicit RecentTable(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

  // The entry of `key`, made with `fresh` when missing, now the most recently used.
  Value& use(const std::string& key, const Value& fresh, bool& made) {
    if (auto it = index_.find(key); it != index_.end()) {
      order_.splice(order_.begin(), order_, it->second);
      made = false;
      return it->second->second;
    }
    if (order_.size() >= capacity_) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    order_.emplace_front(key, fresh);
    index_.emplace(order_.front().first, order_.begin());
    made = true;
    return order_.front().second;
  }
  Value* find(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->second;
  }
  void erase(const std::string& key) {
    if (auto it = index_.find(key); it != index_.end()) {
      order_.erase(it->second);
      index_.erase(it);
    }
  }
  std::size_t size() const { return order_.size(); }

 private:
  using Entry = std::pair<std::string, Value>;
  std::size_t capacity_;
  std::list<Entry> order_;  // most recently used first
  // Keys are views of the entries' own keys, which stay in place in the list.
  std::unordered_map<std::string_view, typename std::list<Entry>::iterator> index_;
};

class SignInGuard {
 public:
  using Clock = std::chrono::steady_clock;
  // Addresses, and pairs of an account and an address, each table holds at most.
  static constexpr std::size_t kDefaultCapacity = 65536;

  explicit SignInGuard(const Config& config, std::size_t capacity = kDefaultCapacity)
      : config_(config), buckets_(capacity), failures_(capacity) {}

  // Takes one attempt of the client at `address`; when none is left, the seconds until the next.
  std::optional<int> takeAttempt(const std::string& address, Clock::time_point now = Clock::now());
  // Seconds `account` must still wait at `address` after its failures there; nothing when it may
  // try. Failures from one address never hold back the account at another.
  std::optional<int> accountWait(const std::string& account, const std::string& address,
                                 Clock::time_point now = Clock::now());
  void failed(const std::string& account, const std::string& address, Clock::time_point now = Clock::now());
  void succeeded(const std::string& account, const std::string& address);

  std::size_t addressesTracked();
  std::size_t failuresTracked();

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point at;
  };
  struct Failures {
    int count = 0;
    Clock::time_point until;  // no attempt before this
    Clock::time_point last;
  };
  static std::string failureKey(const std::string& account, const std::string& address);

  const Config& config_;
  std::mutex bucketsMutex_;
  RecentTable<Bucket> buckets_;
  std::mutex failuresMutex_;
  RecentTable<Failures> failures_;
};

}  // namespace quillory
