#include "auth/sign_in_guard.hpp"

#include <algorithm>
#include <cmath>

namespace quillory {

namespace {

constexpr std::size_t kMaxEntries = 100000;

int secondsUntil(SignInGuard::Clock::time_point now, SignInGuard::Clock::time_point then) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(then - now).count();
  return static_cast<int>(std::max<long long>(1, (ms + 999) / 1000));
}

}  // namespace

std::optional<int> SignInGuard::takeAttempt(const std::string& address, Clock::time_point now) {
  const double capacity = config_.signInPerMinute;
  const double perSecond = capacity / 60.0;
  std::lock_guard lock(mutex_);
  prune(now);
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{capacity, now});
  auto& b = it->second;
  if (!fresh) {
    b.tokens = std::min(capacity, b.tokens + std::chrono::duration<double>(now - b.at).count() * perSecond);
    b.at = now;
  }
  if (b.tokens >= 1.0) {
    b.tokens -= 1.0;
    return std::nullopt;
  }
  return static_cast<int>(std::ceil((1.0 - b.tokens) / perSecond));
}

std::optional<int> SignInGuard::accountWait(const std::string& account, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = failures_.find(account);
  if (it == failures_.end() || it->second.until <= now) return std::nullopt;
  return secondsUntil(now, it->second.until);
}

void SignInGuard::failed(const std::string& account, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  prune(now);
  auto& f = failures_[account];
  ++f.count;
  f.last = now;
  if (f.count >= config_.signInFreeFailures) {
    const int doublings = std::min(f.count - config_.signInFreeFailures, 30);
    const double wait =
        std::min<double>(config_.signInBackoffMaxSeconds, config_.signInBackoffSeconds * std::ldexp(1.0, doublings));
    f.until = now + std::chrono::milliseconds(static_cast<long long>(wait * 1000));
  }
}

void SignInGuard::succeeded(const std::string& account) {
  std::lock_guard lock(mutex_);
  failures_.erase(account);
}

void SignInGuard::prune(Clock::time_point now) {
  if (buckets_.size() >= kMaxEntries)
    std::erase_if(buckets_, [&](const auto& e) { return now - e.second.at > std::chrono::minutes(1); });
  if (failures_.size() >= kMaxEntries) {
    // A failure counts for a day after the last one, and an account still waiting stays.
    std::erase_if(failures_,
                  [&](const auto& e) { return e.second.until <= now && now - e.second.last > std::chrono::hours(24); });
    if (failures_.size() >= kMaxEntries) std::erase_if(failures_, [&](const auto& e) { return e.second.until <= now; });
  }
}

}  // namespace quillory
