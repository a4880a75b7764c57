// Sessions this process checked against the database lately, so that a signed-in request does not
// ask it again: each is trusted for at most `trust` after its check began. This process's own
// revocations (a password change, the sessions a sign-in pushes out) end a user's entries at once;
// those of another process (an operator's users task, a second service on the same PostgreSQL)
// and changes made in the database by hand are seen within `trust`, when the entry is checked again.
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "auth/sign_in_guard.hpp"

namespace quillory {

class SessionCache {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kDefaultCapacity = 65536;

  // A `trust` of zero keeps nothing: every request asks the database.
  explicit SessionCache(std::chrono::milliseconds trust, std::size_t capacity = kDefaultCapacity)
      : trust_(trust), entries_(capacity) {}

  // Taken before the database is asked, and handed to remember() with the answer: a revocation
  // in between keeps that answer out.
  struct Ticket {
    std::uint64_t revocations = 0;
    Clock::time_point at;
  };
  Ticket ticket(Clock::time_point now = Clock::now());

  // The user of a session checked less than `trust` ago, not expired by `nowSeconds` and not
  // revoked here since.
  std::optional<long long> find(const std::string& tokenHash, std::int64_t nowSeconds,
                                Clock::time_point now = Clock::now());
  void remember(const std::string& tokenHash, long long userId, std::int64_t expiresAt, const Ticket& ticket);
  // Every entry of the user ends now, and so does every answer asked before this.
  void revokeUser(long long userId, Clock::time_point now = Clock::now());

  std::chrono::milliseconds trust() const { return trust_; }

 private:
  struct Entry {
    long long userId = 0;
    std::int64_t expiresAt = 0;
    Ticket checked;
  };
  struct Revoked {
    std::uint64_t at = 0;  // the revocation's number
    Clock::time_point when;
  };
  bool revokedSince(long long userId, const Ticket& t) const;
  void forgetOldRevocations(Clock::time_point now);

  const std::chrono::milliseconds trust_;
  std::mutex mutex_;
  std::uint64_t revocations_ = 0;
  // Users revoked less than `trust` ago: an entry checked before an older revocation has expired.
  std::unordered_map<long long, Revoked> revoked_;
  RecentTable<Entry> entries_;
};

}  // namespace quillory
