/*
 * Decides how long a client must wait before it may try a password. takeAttempt limits attempts
 * per address group whatever their outcome; accountWait, failed and succeeded keep the back-off
 * for one account at one address group. The two tables have a mutex each, and no method takes
 * both.
 */
#include "auth/sign_in_guard.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace quillory {

namespace {

// Failures older than this are forgotten at the next one.
constexpr auto kFailuresKept = std::chrono::hours(24);

// Rounds up and gives at least 1, so a client that waits as told is not early: 1200 ms become 2
// seconds.
int secondsUntil(SignInGuard::Clock::time_point now, SignInGuard::Clock::time_point then) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(then - now).count();
  return static_cast<int>(std::max<long long>(1, (ms + 999) / 1000));
}

}  // namespace

std::string addressGroup(std::string_view address) {
  const std::string text(address);
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1)
    return fmt::format("{}.{}.{}.{}", bytes[0], bytes[1], bytes[2], bytes[3]);
  if (inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return text;
  // An IPv4-mapped address is written as its last four bytes, so a client has one key whichever
  // form its address arrives in.
  const bool mapped = std::all_of(bytes.begin(), bytes.begin() + 10, [](unsigned char b) { return b == 0; }) &&
                      bytes[10] == 0xff && bytes[11] == 0xff;
  if (mapped) return fmt::format("{}.{}.{}.{}", bytes[12], bytes[13], bytes[14], bytes[15]);
  return fmt::format("{:02x}{:02x}:{:02x}{:02x}:{:02x}{:02x}:{:02x}{:02x}::/64", bytes[0], bytes[1], bytes[2], bytes[3],
                     bytes[4], bytes[5], bytes[6], bytes[7]);
}

std::string SignInGuard::failureKey(const std::string& account, const std::string& address) {
  return addressGroup(address) + " " + account;
}

std::optional<int> SignInGuard::takeAttempt(const std::string& address, Clock::time_point now) {
  const double capacity = config_.signInPerMinute;
  const double perSecond = capacity / 60.0;
  const auto key = addressGroup(address);
  std::lock_guard lock(bucketsMutex_);
  bool made = false;
  auto& b = buckets_.use(key, Bucket{capacity, now}, made);
  if (!made) {
    // Refills for the time since the last call, up to a full bucket. At 6 per minute a token takes
    // 10 seconds, so after 5 seconds an empty bucket holds 0.5, and the wait below is (1 - 0.5) /
    // 0.1 = 5 seconds.
    b.tokens = std::min(capacity, b.tokens + std::chrono::duration<double>(now - b.at).count() * perSecond);
    b.at = now;
  }
  if (b.tokens >= 1.0) {
    b.tokens -= 1.0;
    return std::nullopt;
  }
  return static_cast<int>(std::ceil((1.0 - b.tokens) / perSecond));
}

std::optional<int> SignInGuard::accountWait(const std::string& account, const std::string& address,
                                            Clock::time_point now) {
  const auto key = failureKey(account, address);
  std::lock_guard lock(failuresMutex_);
  auto* f = failures_.find(key);
  // A wait that is over leaves the entry in place, so the next failure goes on from the old count.
  if (!f || f->until <= now) return std::nullopt;
  return secondsUntil(now, f->until);
}

void SignInGuard::failed(const std::string& account, const std::string& address, Clock::time_point now) {
  const auto key = failureKey(account, address);
  std::lock_guard lock(failuresMutex_);
  bool made = false;
  auto& f = failures_.use(key, Failures{}, made);
  if (!made && f.until <= now && now - f.last > kFailuresKept) f = Failures{};
  ++f.count;
  f.last = now;
  // With 5 free failures, a back-off of 30 seconds and a maximum of 900, the fifth failure costs
  // 30 seconds, the sixth 60, the seventh 120, and the tenth 900 instead of 960.
  if (f.count >= config_.signInFreeFailures) {
    const int doublings = std::min(f.count - config_.signInFreeFailures, 30);
    const double wait =
        std::min<double>(config_.signInBackoffMaxSeconds, config_.signInBackoffSeconds * std::ldexp(1.0, doublings));
    f.until = now + std::chrono::milliseconds(static_cast<long long>(wait * 1000));
  }
}

void SignInGuard::succeeded(const std::string& account, const std::string& address) {
  const auto key = failureKey(account, address);
  std::lock_guard lock(failuresMutex_);
  failures_.erase(key);
}

std::size_t SignInGuard::addressesTracked() {
  std::lock_guard lock(bucketsMutex_);
  return buckets_.size();
}

std::size_t SignInGuard::failuresTracked() {
  std::lock_guard lock(failuresMutex_);
  return failures_.size();
}

}  // namespace quillory
