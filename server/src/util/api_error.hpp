// The one error form of the API: an HTTP status and an English text shown to the user.
#pragma once
#include <stdexcept>
#include <string>

namespace quillory {

class ApiError : public std::runtime_error {
 public:
  ApiError(int status, const std::string& message, int retryAfterSeconds = 0)
      : std::runtime_error(message), status_(status), retryAfter_(retryAfterSeconds) {}
  int status() const { return status_; }
  // Sent as Retry-After when above 0 (429, 503).
  int retryAfter() const { return retryAfter_; }

 private:
  int status_;
  int retryAfter_;
};

// Thrown when a request cannot be answered yet because an earlier one is still at work on the
// same thing (the first request with its Idempotency-Key). The route looks at it again shortly,
// holding no thread meanwhile. Not an std::exception, so that no handler's error path takes it
// for a failure.
struct MustWait {};

}  // namespace quillory
