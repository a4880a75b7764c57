#include "http/idempotency.hpp"

#include <algorithm>
#include <stdexcept>

#include "auth/crypto.hpp"
#include "util/api_error.hpp"
#include "util/digest.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {

constexpr std::size_t kMaxKeyLength = 255;
constexpr int kKeepSeconds = 24 * 3600;
// Longer than the HTTP server lets one request run (60 s): a claim still leased is held by a
// request that can still answer; one past its lease was left by a process that died.
constexpr int kLeaseSeconds = 120;
constexpr std::int64_t kCleanupEverySeconds = 60;

// The client's key is the only secret here: the row is found by one digest of it, the request
// compared by a second, and the answer sealed under a third.
constexpr std::string_view kKeyIdContext = "quillory idempotency key id";
constexpr std::string_view kRequestContext = "quillory idempotency request";
constexpr std::string_view kAnswerContext = "quillory idempotency answer";

}  // namespace

std::optional<std::string> IdempotencyService::parseKey(const std::vector<std::string>& headerValues) {
  if (headerValues.empty()) return std::nullopt;
  if (headerValues.size() > 1) throw ApiError(400, "Send at most one Idempotency-Key header");
  auto key = trim(headerValues.front());
  // The quoted form (the header's structured-field string) names the same key.
  if (key.size() >= 2 && key.front() == '"' && key.back() == '"') key = key.substr(1, key.size() - 2);
  bool ok = !key.empty() && key.size() <= kMaxKeyLength &&
            std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (!ok) throw ApiError(400, "Idempotency-Key must be 1 to 255 printable ASCII characters");
  return key;
}

IdempotencyClaim IdempotencyService::begin(long long userId, const std::string& route, const std::string& key,
                                           std::string_view body) {
  IdempotencyClaim claim;
  claim.scope = IdempotencyScope{userId, route, toHex(keyedDigest(key, kKeyIdContext))};
  claim.sealKey = keyedDigest(key, kAnswerContext);
  const auto fingerprint = toHex(keyedDigest(body, keyedDigest(key, kRequestContext)));
  removeExpiredNowAndThen(nowSeconds());

  // A row released or expired between the claim and the look is claimed again at once.
  for (int tries = 0; tries < 3; ++tries) {
    if (store_.claim(claim.scope, fingerprint, kKeepSeconds, kLeaseSeconds)) return claim;
    auto row = store_.find(claim.scope);
    if (!row) continue;
    if (row->fingerprint != fingerprint)
      throw ApiError(422, "This Idempotency-Key was already used for a different request");
    if (row->status != 0) {
      auto text = row->answer ? openText(*row->answer, claim.sealKey) : std::nullopt;
      if (!text) throw std::runtime_error("a kept answer could not be opened");
      claim.earlier = StoredAnswer{row->status, std::move(*text)};
      return claim;
    }
    break;
  }
  // The first request with this key is still at work. The usual repeat is a resend that arrives
  // meanwhile, so the route looks again shortly, where a 409 now would show the user an error.
  throw MustWait{};
}

void IdempotencyService::finish(const IdempotencyClaim& claim, int status, const std::string& body) {
  // An internal error or a "too many requests" is not the outcome of the request but of the
  // moment: the same request retried should get its chance to act.
  if (status >= 500 || status == 429) store_.release(claim.scope);
  else store_.complete(claim.scope, status, sealText(body, claim.sealKey));
}

void IdempotencyService::removeExpiredNowAndThen(std::int64_t now) {
  auto last = lastCleanup_.load();
  if (now - last < kCleanupEverySeconds || !lastCleanup_.compare_exchange_strong(last, now)) return;
  store_.removeExpired();
}

}  // namespace quillory
