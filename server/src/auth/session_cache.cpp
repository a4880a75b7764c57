#include "auth/session_cache.hpp"

namespace quillory {

namespace {

// Revocation records kept before the old ones are looked for.
constexpr std::size_t kRevokedBeforeSweep = 4096;

}  // namespace

SessionCache::Ticket SessionCache::ticket(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  return Ticket{revocations_, now};
}

bool SessionCache::revokedSince(long long userId, const Ticket& t) const {
  auto it = revoked_.find(userId);
  return it != revoked_.end() && it->second.at > t.revocations;
}

std::optional<long long> SessionCache::find(const std::string& tokenHash, std::int64_t nowSeconds,
                                            Clock::time_point now) {
  if (trust_.count() == 0) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto* e = entries_.find(tokenHash);
  if (!e) return std::nullopt;
  if (now - e->checked.at >= trust_ || e->expiresAt <= nowSeconds || revokedSince(e->userId, e->checked)) {
    entries_.erase(tokenHash);
    return std::nullopt;
  }
  return e->userId;
}

void SessionCache::remember(const std::string& tokenHash, long long userId, std::int64_t expiresAt,
                            const Ticket& ticket) {
  if (trust_.count() == 0) return;
  std::lock_guard lock(mutex_);
  if (revokedSince(userId, ticket)) return;
  bool made = false;
  entries_.use(tokenHash, Entry{}, made) = Entry{userId, expiresAt, ticket};
}

void SessionCache::revokeUser(long long userId, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  revoked_[userId] = Revoked{++revocations_, now};
  if (revoked_.size() > kRevokedBeforeSweep) forgetOldRevocations(now);
}

void SessionCache::forgetOldRevocations(Clock::time_point now) {
  // An entry checked before such a revocation is past its trust by now, and so is any answer
  // asked for before it.
  for (auto it = revoked_.begin(); it != revoked_.end();)
    it = now - it->second.when > trust_ ? revoked_.erase(it) : std::next(it);
}

}  // namespace quillory
