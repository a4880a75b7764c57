// Readers of a request's body, query string, path and header for the route handlers: every
// malformed or missing value is an ApiError 400 that says what was wrong.
#pragma once
#include <restinio/all.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records.hpp"

namespace quillory {

// The body as a JSON object.
Json bodyObject(const restinio::request_handle_t& req);
std::optional<std::string> optString(const Json& o, const char* key);
std::string needString(const Json& o, const char* key);
std::optional<long long> optInteger(const Json& o, const char* key);
std::optional<bool> optBool(const Json& o, const char* key);
// An array of record numbers (positive integers), at most `maxCount` of them, in the order given.
std::optional<std::vector<long long>> optIdArray(const Json& o, const char* key, std::size_t maxCount);

restinio::query_string_params_t query(const restinio::request_handle_t& req);
// The same, taking RFC 3986's delimiters unescaped in values, as lists like "ids=3,1,2" come.
restinio::query_string_params_t listQuery(const restinio::request_handle_t& req);
// `fallback` when the parameter is absent.
int queryInt(const restinio::query_string_params_t& q, const char* key, int fallback, int min, int max);

// A list of record numbers such as "3,1,2" (positive, comma-separated, each named once, at most
// `maxCount`), in the order given; nothing when the parameter is absent.
std::optional<std::vector<long long>> queryIdList(const restinio::query_string_params_t& q, const char* key,
                                                  std::size_t maxCount);

// The number the route pattern read as ":id".
long long pathId(const restinio::router::route_params_t& params);

// Every value of a header field that may be sent more than once.
std::vector<std::string> headerValues(const restinio::request_handle_t& req, std::string_view name);
std::optional<std::string> authorization(const restinio::request_handle_t& req);
// The address the connection comes from, as text.
std::string clientAddress(const restinio::request_handle_t& req);

}  // namespace quillory
