// The answer a route gives, and how it is written out: headers, HEAD and 304 forms, and the log
// line and request count of every answer.
#pragma once
#include <restinio/all.hpp>

#include <chrono>
#include <exception>
#include <string>
#include <string_view>

#include <memory>

#include "records.hpp"
#include "util/api_error.hpp"

namespace quillory {

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::string disposition;
  bool replayed = false;  // the kept answer of an earlier request with the same Idempotency-Key
  int retryAfter = 0;     // seconds, sent as Retry-After when above 0
  bool close = false;     // the connection ends after this answer
  std::string etag;       // sent as ETag when set
  // A file sent as the body instead of `body`, by sendfile: a copy of its descriptor, which the
  // sending closes, and its size.
  struct File {
    int fd = -1;
    std::size_t size = 0;
    ~File();
  };
  std::shared_ptr<File> file;
  std::size_t size() const { return file ? file->size : body.size(); }
};

// JSON already written as text.
Reply jsonText(int status, std::string body);
Reply json(int status, const Json& j);

restinio::http_status_line_t statusLine(int status);

void logRequest(const restinio::request_handle_t& req, int status, std::size_t bytes,
                std::chrono::steady_clock::time_point start);
// The route label of a request that matched no route, or was refused before routing: paths
// asked for never become labels.
inline constexpr std::string_view kUnmatched = "unmatched";
// `route` is the label the request is counted by.
void send(const restinio::request_handle_t& req, Reply r, std::chrono::steady_clock::time_point start,
          std::string_view route);
// Logs an error that became a 500, without the values a database error would quote.
void logInternalError(const restinio::request_handle_t& req, const std::exception& e);

// Runs a handler; whatever it throws becomes an answer in the one error form.
template <typename F>
Reply answered(const restinio::request_handle_t& req, F&& handler) {
  try {
    return handler();
  } catch (const ApiError& e) {
    Reply r = json(e.status(), Json{{"error", e.what()}});
    r.retryAfter = e.retryAfter();
    return r;
  } catch (const std::exception& e) {
    logInternalError(req, e);
    return json(500, Json{{"error", "Internal server error"}});
  }
}

}  // namespace quillory
