/*
 * Turns the raw parts of an HTTP request into typed values, with malformed JSON and query values
 * ending in an ApiError 400. A handler parses once, with bodyObject for JSON or with query or
 * listQuery for the query string, and passes the result to the readers that look up one key. In
 * the body readers a missing key and a JSON null are the same case. Nothing is kept between calls.
 */
#include "http/request.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "util/api_error.hpp"

namespace quillory {

Json bodyObject(const restinio::request_handle_t& req) {
  // The last argument turns parse exceptions off, so bad or empty text comes back as a discarded
  // value. A thrown parse error would not be an ApiError, and answered would make it a 500.
  auto parsed = Json::parse(req->body(), nullptr, false);
  if (parsed.is_discarded()) throw ApiError(400, "Request body must be valid JSON");
  if (!parsed.is_object()) throw ApiError(400, "Request body must be a JSON object");
  return parsed;
}

std::optional<std::string> optString(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ApiError(400, fmt::format("'{}' must be a string", key));
  return it->get<std::string>();
}

std::string needString(const Json& o, const char* key) {
  auto v = optString(o, key);
  if (!v) throw ApiError(400, fmt::format("'{}' is required", key));
  return *v;
}

std::optional<long long> optInteger(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::nullopt;
  // The JSON parser stores integers without a minus sign as unsigned, so this branch takes
  // negatives such as -5 and leaves their range to the caller. 3.0 is a float and falls through to
  // the last error.
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<long long>();
  if (it->is_number_unsigned() && it->get<unsigned long long>() <= 1000000000ULL)
    return static_cast<long long>(it->get<unsigned long long>());
  if (it->is_number_unsigned()) throw ApiError(400, fmt::format("'{}' is out of range", key));
  throw ApiError(400, fmt::format("'{}' must be an integer", key));
}

std::optional<bool> optBool(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) throw ApiError(400, fmt::format("'{}' must be true or false", key));
  return it->get<bool>();
}

std::optional<std::vector<long long>> optIdArray(const Json& o, const char* key, std::size_t maxCount) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::nullopt;
  const auto malformed = ApiError(400, fmt::format("'{}' must be an array of at most {} ids", key, maxCount));
  if (!it->is_array() || it->size() > maxCount) throw malformed;
  std::vector<long long> ids;
  for (const auto& v : *it) {
    // The type test comes first, because get on a string would throw a JSON type error instead of
    // this 400. A number above the signed range wraps and fails the lower bound:
    // 9223372036854775808 becomes -9223372036854775808. The upper bound is 18 digits, as in
    // kIdSegment. Repeated ids are kept.
    if (!v.is_number_integer() || v.get<long long>() < 1 || v.get<long long>() > 999999999999999999LL) throw malformed;
    ids.push_back(v.get<long long>());
  }
  return ids;
}

int queryInt(const restinio::query_string_params_t& q, const char* key, int fallback, int min, int max) {
  auto v = q.get_param(key);
  if (!v) return fallback;
  std::string text(v->data(), v->size());
  // Nine digits at most keep stoi within int. Signs, spaces and an empty value fail here, so
  // "page=" is a 400 and does not give the fallback.
  bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) throw ApiError(400, fmt::format("'{}' must be a whole number from {} to {}", key, min, max));
  int n = std::stoi(text);
  if (n < min || n > max) throw ApiError(400, fmt::format("'{}' must be a whole number from {} to {}", key, min, max));
  return n;
}

std::optional<std::vector<long long>> queryIdList(const restinio::query_string_params_t& q, const char* key,
                                                  std::size_t maxCount) {
  auto v = q.get_param(key);
  if (!v) return std::nullopt;
  const std::string_view text(v->data(), v->size());
  const auto malformed = [&] {
    return ApiError(400,
                    fmt::format("'{}' must be at most {} positive whole numbers separated by commas", key, maxCount));
  };
  std::vector<long long> ids;
  std::unordered_set<long long> seen;
  // The <= runs the loop once more at the end of the text, so an empty list or a trailing comma
  // yields an empty item and is refused. For "3,1,2" `at` goes 0, 2, 4, then 6, which is past the
  // size of 5.
  for (std::size_t at = 0; at <= text.size();) {
    auto end = std::min(text.find(',', at), text.size());
    auto item = text.substr(at, end - at);
    if (item.empty() || item.size() > 9 || item.find_first_not_of("0123456789") != std::string_view::npos ||
        ids.size() == maxCount)
      throw malformed();
    long long n = std::stoll(std::string(item));
    if (n < 1) throw malformed();
    if (!seen.insert(n).second) throw ApiError(400, fmt::format("'{}' names an id more than once", key));
    ids.push_back(n);
    at = end + 1;
  }
  return ids;
}

restinio::query_string_params_t query(const restinio::request_handle_t& req) {
  try {
    return restinio::parse_query(req->header().query());
  } catch (const std::exception&) {
    throw ApiError(400, "Malformed query string");
  }
}

restinio::query_string_params_t listQuery(const restinio::request_handle_t& req) {
  try {
    return restinio::parse_query<restinio::parse_query_traits::relaxed>(req->header().query());
  } catch (const std::exception&) {
    throw ApiError(400, "Malformed query string");
  }
}

std::vector<std::string> headerValues(const restinio::request_handle_t& req, std::string_view name) {
  std::vector<std::string> out;
  req->header().for_each_value_of(name, [&out](restinio::string_view_t v) {
    out.emplace_back(v.data(), v.size());
    return restinio::http_header_fields_t::continue_enumeration();
  });
  return out;
}

std::optional<std::string> authorization(const restinio::request_handle_t& req) {
  auto v = req->header().opt_value_of(restinio::http_field::authorization);
  if (!v) return std::nullopt;
  return std::string(v->data(), v->size());
}

std::string clientAddress(const restinio::request_handle_t& req) {
  return req->remote_endpoint().address().to_string();
}

// The route pattern has to limit the segment to digits: kIdSegment allows at most 18, which fit a
// long long, so stoll does not throw.
long long pathId(const restinio::router::route_params_t& params) {
  auto v = params["id"];
  return std::stoll(std::string(v.data(), v.size()));
}

}  // namespace quillory
