// The account routes: each reads its request, calls the account service and writes the answer.
#include "http/routes.hpp"

#include <memory>

namespace quillory {

namespace {

// Turns account requests into calls on the account and search services and wraps the results as
// JSON. Routes for a signed-in user go through authed first and act on the caller it yields, so
// the body never chooses the account. No handler catches exceptions; they pass up to the code that
// runs it. The struct holds references and the once function, so one const instance serves every
// route.
struct AccountRoutes {
  AccountService& accounts;
  SearchService& searches;
  const Config& config;
  Once once;

  // has_subscription tells whether the user has paid access now: a standing subscription, or days
  // granted that have not run out.
  Json userRecord(const UserRow& u) const {
    auto record = userJson(u, accounts.freeSearchesLeft(u));
    record["has_subscription"] = accounts.hasAccess(u);
    return record;
  }

  Reply registerUser(const restinio::request_handle_t& req) const {
    // There is no user yet, so the key is claimed under user id 0 and the name "register". Parsing
    // happens inside the lambda, so with an Idempotency-Key a 400 for a bad body is kept and
    // replayed like a 201.
    return once(req, 0, "register", [&] {
      auto body = bodyObject(req);
      auto s = accounts.registerUser(needString(body, "email"), needString(body, "password"),
                                     optString(body, "referral_code"));
      return json(201, Json{{"token", s.token}, {"user", userRecord(s.user)}});
    });
  }

  Reply login(const restinio::request_handle_t& req) const {
    auto body = bodyObject(req);
    auto s = accounts.login(needString(body, "email"), needString(body, "password"), clientAddress(req));
    return json(200, Json{{"token", s.token}, {"user", userRecord(s.user)}});
  }

  Reply profile(const restinio::request_handle_t& req) const {
    return json(200, Json{{"user", userRecord(accounts.profile(authed(accounts, req).userId))}});
  }

  Reply updateProfile(const restinio::request_handle_t& req) const {
    auto caller = authed(accounts, req);
    auto body = bodyObject(req);
    auto user =
        accounts.updateProfile(caller.userId, optString(body, "username"), optString(body, "preferred_language"));
    return json(200, Json{{"user", userRecord(user)}});
  }

  Reply changePassword(const restinio::request_handle_t& req) const {
    auto caller = authed(accounts, req);
    auto body = bodyObject(req);
    accounts.changePassword(caller, needString(body, "current_password"), needString(body, "new_password"),
                            clientAddress(req));
    return json(200, Json{{"message", "Password changed"}});
  }

  // Registered through routes.read, so both lookups run within one ReadTransaction.
  Reply stats(const restinio::request_handle_t& req) const {
    auto caller = authed(accounts, req);
    auto stats = searches.stats(caller.userId);
    auto user = accounts.profile(caller.userId);
    return json(200, Json{{"total_searches", stats.total},
                          {"completed_searches", stats.completed},
                          {"total_papers_found", stats.papers},
                          {"free_searches_remaining", accounts.freeSearchesLeft(user)}});
  }

  // Needs no caller and no database. Starting from Json::array() makes an empty plan list come out
  // as [] rather than null.
  Reply plans() const {
    Json plans = Json::array();
    for (const auto& p : config.plans) plans.push_back(planJson(p));
    return json(200, Json{{"plans", plans}});
  }
};

}  // namespace

// The services and config are kept by reference and must outlive the router. Each lambda copies
// the shared_ptr, which keeps the handlers alive after this function returns.
void addAccountRoutes(const RouteKinds& routes, AccountService& accounts, SearchService& searches,
                      const Config& config) {
  auto r = std::make_shared<const AccountRoutes>(AccountRoutes{accounts, searches, config, routes.once});
  const auto& api = kApiPrefix;
  // A hashed route spends one of the address's attempts before the handler runs, so a registration
  // with a malformed body still costs one.
  routes.post(api + "/auth/register", routes.hashed([r](auto& req, auto&) { return r->registerUser(req); }));
  routes.post(api + "/auth/login", routes.hashed([r](auto& req, auto&) { return r->login(req); }));
  routes.get(api + "/user/profile", routes.read([r](auto& req, auto&) { return r->profile(req); }));
  routes.on(restinio::http_method_put(), api + "/user/profile",
            routes.wrap([r](auto& req, auto&) { return r->updateProfile(req); }));
  routes.post(api + "/user/change-password", routes.hashed([r](auto& req, auto&) { return r->changePassword(req); }));
  routes.get(api + "/user/stats", routes.read([r](auto& req, auto&) { return r->stats(req); }));
  routes.get(api + "/plans", routes.wrap([r](auto&, auto&) { return r->plans(); }));
}

}  // namespace quillory
