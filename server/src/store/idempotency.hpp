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

// A key in force: claimed within the last day (by the database's clock).
struct IdempotencyRow {
  std::string fingerprint;
  int status = 0;  // 0 while the first request is still at work
  std::optional<std::string> answer;
};

// Expiry and leases are told by the database's clock, which every process sharing it reads alike.
class IdempotencyStore {
 public:
  explicit IdempotencyStore(Database& db) : db_(db) {}

  // Takes the key for a request about to act, kept for `keepSeconds` and leased to it for
  // `leaseSeconds`: a new row, or one that expired, or one whose holder left it unanswered past
  // its lease when the fingerprints match. One statement, so of two requests racing for a key
  // exactly one gets true.
  bool claim(const IdempotencyScope& scope, const std::string& fingerprint, int keepSeconds, int leaseSeconds);
  // The key's row while it is in force; nothing once it expired.
  std::optional<IdempotencyRow> find(const IdempotencyScope& scope);
  void complete(const IdempotencyScope& scope, int status, const std::string& answer);
  // Gives up an unanswered claim, so that a retry acts.
  void release(const IdempotencyScope& scope);
  void removeExpired();

 private:
  Database& db_;
};

}  // namespace quillory
