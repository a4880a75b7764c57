#include "http/reply.hpp"

#include <unistd.h>

#include "store/database.hpp"
#include "util/log.hpp"
#include "util/metrics.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {

template <typename Response>
void addHeaders(Response& resp, const Reply& r) {
  if (!r.contentType.empty()) resp.append_header(restinio::http_field::content_type, r.contentType);
  if (!r.etag.empty()) resp.append_header(restinio::http_field::etag, r.etag);
  if (!r.disposition.empty()) resp.append_header("Content-Disposition", r.disposition);
  if (r.replayed) resp.append_header("Idempotent-Replayed", "true");
  if (r.retryAfter > 0) resp.append_header(restinio::http_field::retry_after, std::to_string(r.retryAfter));
  if (r.close) resp.connection_close();
}

}  // namespace

Reply::File::~File() {
  if (fd >= 0) ::close(fd);
}

Reply jsonText(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// Invalid UTF-8 from a source is replaced rather than failing every page that shows it.
Reply json(int status, const Json& j) {
  return jsonText(status, j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

restinio::http_status_line_t statusLine(int status) {
  switch (status) {
    case 200: return restinio::status_ok();
    case 201: return restinio::status_created();
    case 202: return restinio::status_accepted();
    case 304: return restinio::status_not_modified();
    case 400: return restinio::status_bad_request();
    case 401: return restinio::status_unauthorized();
    case 404: return restinio::status_not_found();
    case 409: return restinio::status_conflict();
    case 413: return restinio::status_payload_too_large();
    case 414: return restinio::status_uri_too_long();
    case 422: return restinio::status_unprocessable_entity();
    case 429: return restinio::status_too_many_requests();
    case 431: return restinio::status_request_header_fields_too_large();
    case 503: return restinio::status_service_unavailable();
    default: return restinio::status_internal_server_error();
  }
}

void logRequest(const restinio::request_handle_t& req, int status, std::size_t bytes,
                std::chrono::steady_clock::time_point start) {
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Method, path, status, size and time only: headers (tokens), bodies (passwords) and query
  // strings stay out of the log.
  serviceLog().info("{} {} {} {} {}B {:.1f}ms", isoNow(), req->header().method().c_str(), req->header().path(), status,
                    bytes, ms);
}

void send(const restinio::request_handle_t& req, Reply r, std::chrono::steady_clock::time_point start,
          std::string_view route) {
  // Logged and counted before sending, so both are done by the time the client has the answer.
  logRequest(req, r.status, r.size(), start);
  metrics().countRequest(req->header().method().c_str(), route, r.status,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  if (r.status == 304) {
    // Not modified: headers only, and no length, which would describe a body.
    auto resp = req->create_response<restinio::user_controlled_output_t>(statusLine(r.status));
    addHeaders(resp, r);
    resp.done();
    return;
  }
  if (req->header().method() == restinio::http_method_head()) {
    // The length of the answer a GET would get, and no body: one would be read as the start of
    // the next answer on a kept-alive connection.
    auto resp = req->create_response<restinio::user_controlled_output_t>(statusLine(r.status));
    addHeaders(resp, r);
    resp.set_content_length(r.size());
    resp.done();
    return;
  }
  auto resp = req->create_response(statusLine(r.status));
  addHeaders(resp, r);
  if (r.file && r.file->fd >= 0) {
    restinio::file_descriptor_holder_t fd{std::exchange(r.file->fd, -1)};
    resp.set_body(restinio::sendfile(std::move(fd), restinio::file_meta_t{r.file->size, {}}));
  } else {
    resp.set_body(std::move(r.body));
  }
  resp.done();
}

void logInternalError(const restinio::request_handle_t& req, const std::exception& e) {
  serviceLog().error("{} internal error on {}: {}", isoNow(), req->header().path(), loggableError(e));
}

}  // namespace quillory
