// Repeat-safe creation: a client sends an Idempotency-Key with a POST that creates something, and
// a repeat of that request (a resend after a dropped connection) gets the first answer again
// instead of creating a second account or search.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config.hpp"
#include "store/idempotency.hpp"

namespace quillory {

struct StoredAnswer {
  int status = 0;
  std::string body;
};

struct IdempotencyClaim {
  IdempotencyScope scope;
  std::string sealKey;
  // Set when an earlier request with this key has answered: send this instead of acting.
  std::optional<StoredAnswer> earlier;
};

class IdempotencyService {
 public:
  explicit IdempotencyService(IdempotencyStore& store) : store_(store) {}

  // The key from the values of every Idempotency-Key header: nothing when there is none, 400 when
  // it is malformed or sent more than once.
  static std::optional<std::string> parseKey(const std::vector<std::string>& headerValues);

  // Either claims the key for this request, which must then act and call finish, or gives the
  // earlier answer. Throws MustWait while an earlier request with the key is still at work, and
  // 422 if the key came with another request body.
  IdempotencyClaim begin(long long userId, const std::string& route, const std::string& key, std::string_view body);
  // Keeps the answer of a claimed request, or gives the key up when the answer says nothing was done.
  void finish(const IdempotencyClaim& claim, int status, const std::string& body);

 private:
  void removeExpiredNowAndThen(std::int64_t now);

  IdempotencyStore& store_;
  std::atomic<std::int64_t> lastCleanup_{0};
};

}  // namespace quillory
