// The alert routes: a search's alert set and turned off, a re-run asked for, its papers marked
// seen; each answers the search as it now is.
#include <memory>

#include "http/routes.hpp"

namespace quillory {

namespace {

// Serves the alert actions on one search: each handler identifies the caller, takes the search id
// from the path, and passes both to AlertService, whose returned row becomes the answer. Nothing
// is kept between requests.
struct AlertRoutes {
  AccountService& accounts;
  AlertService& alerts;

  Reply set(const restinio::request_handle_t& req, const restinio::router::route_params_t& params) const {
    auto caller = authed(accounts, req);
    auto body = bodyObject(req);
    auto row = alerts.setAlert(caller.userId, pathId(params), optInteger(body, "every_days"));
    return json(200, Json{{"search", searchJson(row)}});
  }

  // The order in which the two arguments are evaluated is unspecified, so neither may depend on
  // the other having run.
  Reply clear(const restinio::request_handle_t& req, const restinio::router::route_params_t& params) const {
    auto row = alerts.clearAlert(authed(accounts, req).userId, pathId(params));
    return json(200, Json{{"search", searchJson(row)}});
  }

  // Answers 202, not 200: the re-run has been asked for, and the row shows the search as it stands
  // now.
  Reply refresh(const restinio::request_handle_t& req, const restinio::router::route_params_t& params) const {
    auto row = alerts.refresh(authed(accounts, req).userId, pathId(params));
    return json(202, Json{{"search", searchJson(row)}});
  }

  Reply seen(const restinio::request_handle_t& req, const restinio::router::route_params_t& params) const {
    auto row = alerts.markSeen(authed(accounts, req).userId, pathId(params));
    return json(200, Json{{"search", searchJson(row)}});
  }
};

}  // namespace

void addAlertRoutes(const RouteKinds& routes, AccountService& accounts, AlertService& alerts) {
  auto r = std::make_shared<const AlertRoutes>(AlertRoutes{accounts, alerts});
  const auto& api = kApiPrefix;
  // The segment brings its own leading slash, hence "/search" + id without one. In the route's
  // label it is replaced, giving "/search/{id}/alert" after the prefix.
  const auto& id = kIdSegment;
  routes.on(restinio::http_method_put(), api + "/search" + id + "/alert",
            routes.wrap([r](auto& req, auto& params) { return r->set(req, params); }));
  routes.on(restinio::http_method_delete(), api + "/search" + id + "/alert",
            routes.wrap([r](auto& req, auto& params) { return r->clear(req, params); }));
  // Not wrapped in routes.once, so a resent POST calls refresh again even with the same
  // Idempotency-Key.
  routes.post(api + "/search" + id + "/refresh",
              routes.wrap([r](auto& req, auto& params) { return r->refresh(req, params); }));
  routes.post(api + "/search" + id + "/seen",
              routes.wrap([r](auto& req, auto& params) { return r->seen(req, params); }));
}

}  // namespace quillory
