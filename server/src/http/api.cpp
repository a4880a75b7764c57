#include "http/api.hpp"

#include <fmt/format.h>

#include <cctype>
#include <chrono>
#include <memory>

#include "http/reply.hpp"
#include "http/request.hpp"
#include "http/routes.hpp"
#include "http/timers.hpp"
#include "util/text.hpp"

namespace quillory {

namespace {

// "1 MiB" rather than "1048576 bytes" for the limits one would set.
std::string sizeText(std::size_t bytes) {
  if (bytes > 0 && bytes % (1u << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
  if (bytes > 0 && bytes % 1024 == 0) return fmt::format("{} KiB", bytes >> 10);
  return fmt::format("{} bytes", bytes);
}

}  // namespace

bool wellFormedPath(std::string_view path) {
  std::string decoded;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      decoded.push_back(path[i]);
      continue;
    }
    if (i + 2 >= path.size() || !std::isxdigit(static_cast<unsigned char>(path[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(path[i + 2])))
      return false;
    decoded.push_back(static_cast<char>(std::stoi(std::string(path.substr(i + 1, 2)), nullptr, 16)));
    i += 2;
  }
  return utf8Length(decoded) >= 0;
}

namespace {

using RouteHandler = restinio::router::express_request_handler_t;

// Bodies past the configured limit are refused before a handler reads them.
struct BodyLimit {
  std::size_t maxBytes;
  std::string refusal;

  explicit BodyLimit(std::size_t max)
      : maxBytes(max), refusal(fmt::format("Request body is too large (at most {})", sizeText(max))) {}
  void check(const restinio::request_handle_t& req) const {
    if (req->body().size() > maxBytes) throw ApiError(413, refusal);
  }
};

Reply busy() {
  Reply r = json(503, Json{{"error", "The service is busy; try again shortly"}});
  r.retryAfter = 1;
  return r;
}

Reply stillInProgress() {
  Reply r = json(409, Json{{"error", "A request with this Idempotency-Key is still in progress; try again shortly"}});
  r.retryAfter = 1;
  return r;
}

// A request on its way to an answer: what a handler needs to be run again after a wait.
struct Attempt {
  restinio::request_handle_t req;
  restinio::router::route_params_t params;
  std::chrono::steady_clock::time_point start;
  std::string route;
  std::chrono::milliseconds pause{20};
};

// How long a request may wait for an earlier one (MustWait), and the timers it waits on.
struct Waiting {
  Timers& timers;
  std::chrono::seconds allowed;
};

// Runs the handler and sends its answer; false, and nothing sent, when the request must wait.
bool tryAnswer(const Handler& handler, const BodyLimit& limit, const restinio::request_handle_t& req,
               const restinio::router::route_params_t& params, std::chrono::steady_clock::time_point start,
               const std::string& route) {
  try {
    Reply r = answered(req, [&] {
      limit.check(req);
      return handler(req, params);
    });
    send(req, std::move(r), start, route);
    return true;
  } catch (const MustWait&) {
    return false;
  }
}

// Looks at a waiting request again after a pause, growing from 20 to 200 ms, on the timers'
// thread, which hands it to `again`; no thread is held meanwhile. Past the wait allowed, or when
// the service stops, it is answered 409 with Retry-After.
void waitThenRetry(const Waiting& waiting, std::shared_ptr<Attempt> a,
                   std::function<void(std::shared_ptr<Attempt>)> again) {
  const auto left = a->start + waiting.allowed - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) {
    send(a->req, stillInProgress(), a->start, a->route);
    return;
  }
  const auto pause = std::min(a->pause, std::chrono::ceil<std::chrono::milliseconds>(left));
  a->pause = std::min(a->pause * 2, std::chrono::milliseconds(200));
  waiting.timers.after(pause, [a, again = std::move(again)](bool inTime) {
    if (inTime) again(a);
    else send(a->req, stillInProgress(), a->start, a->route);
  });
}

// Runs the handler on the calling thread, each time the request is looked at again.
void answerHere(const std::shared_ptr<Handler>& handler, const std::shared_ptr<const BodyLimit>& limit,
                const Waiting& waiting, const std::shared_ptr<Attempt>& a) {
  if (tryAnswer(*handler, *limit, a->req, a->params, a->start, a->route)) return;
  waitThenRetry(waiting, a, [handler, limit, waiting](std::shared_ptr<Attempt> again) {
    answerHere(handler, limit, waiting, again);
  });
}

// Runs the handler on a thread of `pool`, which sends the answer, each time the request is
// looked at again; a full queue is answered 503 at once.
void handOver(BoundedPool& pool, const std::shared_ptr<Handler>& handler, const std::shared_ptr<const BodyLimit>& limit,
              const Waiting& waiting, const std::shared_ptr<Attempt>& a) {
  auto task = [&pool, handler, limit, waiting, a] {
    if (tryAnswer(*handler, *limit, a->req, a->params, a->start, a->route)) return;
    waitThenRetry(waiting, a, [&pool, handler, limit, waiting](std::shared_ptr<Attempt> again) {
      handOver(pool, handler, limit, waiting, again);
    });
  };
  if (!pool.trySubmit(std::move(task))) send(a->req, busy(), a->start, a->route);
}

// Routes whose work is quick enough to run on the HTTP thread.
MakeRoute wrap(std::shared_ptr<const BodyLimit> limit, Waiting waiting, Handler h) {
  auto shared = std::make_shared<Handler>(std::move(h));
  return [shared, limit, waiting](std::string route) -> RouteHandler {
    return [shared, limit, waiting, route](const restinio::request_handle_t& req,
                                           restinio::router::route_params_t params) {
      auto start = std::chrono::steady_clock::now();
      if (tryAnswer(*shared, *limit, req, params, start, route)) return restinio::request_accepted();
      auto a = std::make_shared<Attempt>(Attempt{req, std::move(params), start, route});
      waitThenRetry(waiting, a, [shared, limit, waiting](std::shared_ptr<Attempt> again) {
        answerHere(shared, limit, waiting, again);
      });
      return restinio::request_accepted();
    };
  };
}

// Routes that check a password: each attempt takes one of its address's attempts here, on the
// HTTP thread, and the rest runs on a hashing thread, which sends the answer. A full queue is
// answered at once, so sign-in traffic never holds up the other routes.
MakeRoute hashed(std::shared_ptr<const BodyLimit> limit, Waiting waiting, SignInGuard& guard, BoundedPool& hashing,
                 Handler h) {
  auto shared = std::make_shared<Handler>(std::move(h));
  return [shared, limit, waiting, &guard, &hashing](std::string route) -> RouteHandler {
    return [shared, limit, waiting, &guard, &hashing, route](const restinio::request_handle_t& req,
                                                             restinio::router::route_params_t params) {
      auto start = std::chrono::steady_clock::now();
      if (auto wait = guard.takeAttempt(clientAddress(req))) {
        Reply r = json(429, Json{{"error", "Too many sign-in attempts from this address; try again later"}});
        r.retryAfter = *wait;
        send(req, std::move(r), start, route);
        return restinio::request_accepted();
      }
      handOver(hashing, shared, limit, waiting,
               std::make_shared<Attempt>(Attempt{req, std::move(params), start, route}));
      return restinio::request_accepted();
    };
  };
}

// Routes with heavy work of their own run it on the heavy pool, which sends the answer.
// `atHand`, when given, answers on the HTTP thread when it can do so at once (an answer kept in
// memory), and gives nothing otherwise.
MakeRoute offloaded(std::shared_ptr<const BodyLimit> limit, Waiting waiting, BoundedPool& heavy, Handler h,
                    QuickHandler atHand) {
  auto shared = std::make_shared<Handler>(std::move(h));
  return [shared, atHand, limit, waiting, &heavy](std::string route) -> RouteHandler {
    return [shared, atHand, limit, waiting, &heavy, route](const restinio::request_handle_t& req,
                                                           restinio::router::route_params_t params) {
      auto start = std::chrono::steady_clock::now();
      if (atHand) {
        std::optional<Reply> quick;
        Reply r = answered(req, [&] {
          limit->check(req);
          quick = atHand(req, params);
          return quick ? std::move(*quick) : Reply{};
        });
        if (quick || r.status != 200) {
          send(req, std::move(r), start, route);
          return restinio::request_accepted();
        }
      }
      handOver(heavy, shared, limit, waiting, std::make_shared<Attempt>(Attempt{req, std::move(params), start, route}));
      return restinio::request_accepted();
    };
  };
}

// Creating routes act once per Idempotency-Key: a resent request gets the first answer again.
// Errors of `act` are answers too, kept like any other (or given up, as finish decides).
Reply once(IdempotencyService& idempotency, const restinio::request_handle_t& req, long long userId,
           const std::string& route, const std::function<Reply()>& act) {
  auto key = IdempotencyService::parseKey(headerValues(req, "Idempotency-Key"));
  if (!key) return act();
  auto claim = idempotency.begin(userId, route, *key, req->body());
  if (claim.earlier) {
    Reply earlier = jsonText(claim.earlier->status, std::move(claim.earlier->body));
    earlier.replayed = true;
    return earlier;
  }
  Reply r = answered(req, act);
  try {
    idempotency.finish(claim, r.status, r.body);
  } catch (const std::exception& e) {
    // The work is done and its answer is still the right one to send; a repeat of the request
    // waits until the claim's lease runs out.
    logInternalError(req, e);
  }
  return r;
}

// The checks of the request line and header that come before routing. The server reads up to
// larger hard limits than these, so that a request just past them gets an answer saying so
// instead of a closed connection.
restinio::default_request_handler_t checkedBeforeRouting(std::shared_ptr<Router> router) {
  return [router](const restinio::request_handle_t& req) {
    auto start = std::chrono::steady_clock::now();
    const auto& head = req->header();
    auto refuse = [&](int status, const char* text) {
      Reply r = json(status, Json{{"error", text}});
      r.close = status != 400;
      send(req, std::move(r), start, kUnmatched);
      return restinio::request_accepted();
    };
    if (head.request_target().size() > kMaxUrlBytes) return refuse(414, "Request URL is too long");
    bool fieldsFit = head.fields_count() <= kMaxFieldCount;
    for (const auto& f : head)
      if (f.name().size() > kMaxFieldNameBytes || f.value().size() > kMaxFieldValueBytes) fieldsFit = false;
    if (!fieldsFit) return refuse(431, "Request header fields are too large");
    // The router decodes the path and ends the connection on a bad escape: answer it here.
    if (!wellFormedPath(head.path())) return refuse(400, "Malformed path");
    try {
      return (*router)(req);
    } catch (const std::exception& e) {
      logInternalError(req, e);
      return refuse(400, "Malformed request");
    }
  };
}

}  // namespace

restinio::default_request_handler_t makeHandler(Database& db, AccountService& accounts, SearchService& searches,
                                                AlertService& alerts, IdempotencyService& idempotency,
                                                SignInGuard& guard, BoundedPool& hashing, BoundedPool& heavy,
                                                Timers& timers, const Config& config, const Probes& probes) {
  auto router = std::make_shared<Router>();
  auto limit = std::make_shared<const BodyLimit>(config.maxBodyBytes);
  const Waiting waiting{timers, std::chrono::seconds(config.idempotencyWaitSeconds)};

  RouteKinds routes;
  routes.wrap = [limit, waiting](Handler h) { return wrap(limit, waiting, std::move(h)); };
  routes.read = [limit, waiting, &db](Handler h) {
    return wrap(limit, waiting, [&db, h = std::move(h)](const auto& req, const auto& params) {
      ReadTransaction reading(db);
      return h(req, params);
    });
  };
  routes.hashed = [limit, waiting, &guard, &hashing](Handler h) {
    return hashed(limit, waiting, guard, hashing, std::move(h));
  };
  routes.offloaded = [limit, waiting, &heavy](Handler h, QuickHandler atHand) {
    return offloaded(limit, waiting, heavy, std::move(h), std::move(atHand));
  };
  routes.once = [&idempotency](const restinio::request_handle_t& req, long long userId, const std::string& route,
                               const std::function<Reply()>& act) {
    return once(idempotency, req, userId, route, act);
  };
  // The pattern a route is counted by: "{id}" where the router reads a number.
  routes.on = [router](restinio::http_method_id_t method, const std::string& path, const MakeRoute& make) {
    auto label = path;
    if (auto at = label.find(kIdSegment); at != std::string::npos) label.replace(at, kIdSegment.size(), "/{id}");
    auto handler = make(label);
    router->add_handler(method, path, handler);
    // HEAD asks what GET would answer, without the body.
    if (method == restinio::http_method_get()) router->add_handler(restinio::http_method_head(), path, handler);
  };

  addAccountRoutes(routes, accounts, searches, config);
  addSearchRoutes(routes, accounts, searches, config);
  addAlertRoutes(routes, accounts, alerts);
  // The metrics are never served here: only on the address of their own, if one is given.
  routes.get("/healthz", routes.wrap([probes](auto&, auto&) { return healthReply(probes.databaseAnswers); }));

  router->non_matched_request_handler([](const restinio::request_handle_t& req) {
    auto start = std::chrono::steady_clock::now();
    send(req, json(404, Json{{"error", "Not found"}}), start, kUnmatched);
    return restinio::request_accepted();
  });
  return checkedBeforeRouting(router);
}

}  // namespace quillory
