// Throttles password guessing and the hashing it costs: a token bucket per client address, and
// per account an exponential back-off after repeated wrong passwords. Kept in memory: a restart
// forgets it, and each process of a shared database counts on its own.
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "config.hpp"

namespace quillory {

class SignInGuard {
 public:
  using Clock = std::chrono::steady_clock;
  explicit SignInGuard(const Config& config) : config_(config) {}

  // Takes one attempt of `address`; when none is left, the seconds until the next one.
  std::optional<int> takeAttempt(const std::string& address, Clock::time_point now = Clock::now());
  // Seconds `account` must still wait after its failures; nothing when it may try.
  std::optional<int> accountWait(const std::string& account, Clock::time_point now = Clock::now());
  void failed(const std::string& account, Clock::time_point now = Clock::now());
  void succeeded(const std::string& account);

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
  // Bounds the memory an attacker inventing addresses or e-mails can make us spend.
  void prune(Clock::time_point now);

  const Config& config_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  std::unordered_map<std::string, Failures> failures_;
};

}  // namespace quillory
