// Answers to creation requests, kept under the client's Idempotency-Key so a repeat is answered
// the same instead of acting twice.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "store/database.hpp"

namespace quillory {

// Whose key it is: the caller (0 before sign-in), the route, and the digest of the key.
struct IdempotencyScope {
  long long userId = 0;
  std::string route;
  std::string keyId;
};

struct IdempotencyRow {
  std::string fingerprint;
  int status = 0;  // 0 while the first request is still at work
  std::optional<std::string> answer;
  std::int64_t expiresAt = 0;
  std::int64_t leaseUntil = 0;
};

class IdempotencyStore {
 public:
  explicit IdempotencyStore(Database& db) : db_(db) {}

  // Takes the key for a request about to act: a new row, or one that expired, or one whose holder
  // left it unanswered past its lease when the fingerprints match. One statement, so of two
  // requests racing for a key exactly one gets true.
  bool claim(const IdempotencyScope& scope, const std::string& fingerprint, std::int64_t now, std::int64_t expiresAt,
             std::int64_t leaseUntil);
  std::optional<IdempotencyRow> find(const IdempotencyScope& scope);
  void complete(const IdempotencyScope& scope, int status, const std::string& answer);
  // Gives up an unanswered claim, so that a retry acts.
  void release(const IdempotencyScope& scope);
  void removeExpired(std::int64_t now);

 private:
  Database& db_;
};

}  // namespace quillory
