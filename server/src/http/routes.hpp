// How the route groups add their routes: the kinds of route api.cpp makes (body limit, sign-in
// throttling, heavy work off the HTTP threads, once per Idempotency-Key) and the table they join.
#pragma once
#include <restinio/all.hpp>

#include <functional>
#include <optional>
#include <string>

#include "auth/account_service.hpp"
#include "config.hpp"
#include "http/reply.hpp"
#include "http/request.hpp"
#include "jobs/alert_service.hpp"
#include "jobs/search_service.hpp"

namespace quillory {

using Handler = std::function<Reply(const restinio::request_handle_t&, const restinio::router::route_params_t&)>;
// Answers at once when it can, and gives nothing when the work has to be done off the HTTP thread.
using QuickHandler =
    std::function<std::optional<Reply>(const restinio::request_handle_t&, const restinio::router::route_params_t&)>;
// Each kind of route is made for its route's pattern, the label its requests are counted by.
using MakeRoute = std::function<restinio::router::express_request_handler_t(std::string route)>;
// Acts once per Idempotency-Key of the user and route; a resent request gets the first answer.
using Once = std::function<Reply(const restinio::request_handle_t&, long long userId, const std::string& route,
                                 const std::function<Reply()>& act)>;

struct RouteKinds {
  std::function<MakeRoute(Handler)> wrap;
  // Reads only, on the HTTP thread: the session lookup and the route's reads in one transaction.
  std::function<MakeRoute(Handler)> read;
  // Checks a password: throttled per address, run on the hashing pool.
  std::function<MakeRoute(Handler)> hashed;
  // Heavy work on the heavy pool; the quick handler may be empty.
  std::function<MakeRoute(Handler, QuickHandler)> offloaded;
  Once once;
  // Adds a route to the table, in the order the calls come.
  std::function<void(restinio::http_method_id_t, const std::string& path, const MakeRoute&)> on;

  void get(const std::string& path, const MakeRoute& make) const { on(restinio::http_method_get(), path, make); }
  void post(const std::string& path, const MakeRoute& make) const { on(restinio::http_method_post(), path, make); }
};

inline const std::string kApiPrefix = "/api/v1";
// The path segment of a record's number, read by pathId.
inline const std::string kIdSegment = R"(/:id(\d{1,18}))";

// Every route but sign-in, registration, the plans and the sources needs a signed-in caller.
inline Caller authed(AccountService& accounts, const restinio::request_handle_t& req) {
  return accounts.authenticate(authorization(req));
}

// Registration, sign-in, the profile, the user's numbers and the plans.
void addAccountRoutes(const RouteKinds& routes, AccountService& accounts, SearchService& searches,
                      const Config& config);
// The sources, and searches: creating, listing, status, results, deleting and the archive.
void addSearchRoutes(const RouteKinds& routes, AccountService& accounts, SearchService& searches, const Config& config);
// A search's alert, re-runs asked for, and its new papers marked seen.
void addAlertRoutes(const RouteKinds& routes, AccountService& accounts, AlertService& alerts);

}  // namespace quillory
