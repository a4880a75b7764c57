#include "http/api.hpp"

#include <fmt/format.h>

#include <cctype>
#include <chrono>
#include <mutex>

#include "records.hpp"
#include "util/api_error.hpp"
#include "util/metrics.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::string disposition;
  bool replayed = false;  // the kept answer of an earlier request with the same Idempotency-Key
  int retryAfter = 0;     // seconds, sent as Retry-After when above 0
  bool close = false;     // the connection ends after this answer
  std::string etag;       // sent as ETag when set
};

// JSON already written as text.
Reply jsonText(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// Invalid UTF-8 from a source is replaced rather than failing every page that shows it.
Reply json(int status, const Json& j) { return jsonText(status, j.dump(-1, ' ', false, Json::error_handler_t::replace)); }

restinio::http_status_line_t statusLine(int status) {
  switch (status) {
    case 200: return restinio::status_ok();
    case 201: return restinio::status_created();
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

std::mutex logMutex;

void logRequest(const restinio::request_handle_t& req, int status, std::size_t bytes, std::chrono::steady_clock::time_point start) {
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Method, path, status, size and time only: headers (tokens), bodies (passwords) and query
  // strings stay out of the log.
  std::lock_guard lock(logMutex);
  fmt::print(stderr, "{} {} {} {} {}B {:.1f}ms\n", isoNow(), req->header().method().c_str(),
             req->header().path(), status, bytes, ms);
}

template <typename Response>
void addHeaders(Response& resp, const Reply& r) {
  if (!r.contentType.empty()) resp.append_header(restinio::http_field::content_type, r.contentType);
  if (!r.etag.empty()) resp.append_header(restinio::http_field::etag, r.etag);
  if (!r.disposition.empty()) resp.append_header("Content-Disposition", r.disposition);
  if (r.replayed) resp.append_header("Idempotent-Replayed", "true");
  if (r.retryAfter > 0) resp.append_header(restinio::http_field::retry_after, std::to_string(r.retryAfter));
  if (r.close) resp.connection_close();
}

// The route label of a request that matched no route, or was refused before routing: paths
// asked for never become labels.
constexpr std::string_view kUnmatched = "unmatched";

void send(const restinio::request_handle_t& req, Reply r, std::chrono::steady_clock::time_point start, std::string_view route) {
  // Logged and counted before sending, so both are done by the time the client has the answer.
  logRequest(req, r.status, r.body.size(), start);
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
    resp.set_content_length(r.body.size());
    resp.done();
    return;
  }
  auto resp = req->create_response(statusLine(r.status));
  addHeaders(resp, r);
  resp.set_body(std::move(r.body));
  resp.done();
}

void logInternalError(const restinio::request_handle_t& req, const char* what) {
  std::lock_guard lock(logMutex);
  fmt::print(stderr, "{} internal error on {}: {}\n", isoNow(), req->header().path(), what);
}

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
    logInternalError(req, e.what());
    return json(500, Json{{"error", "Internal server error"}});
  }
}

// Request body and field readers: every kind is checked, every failure is a 400 with its reason.
Json bodyObject(const restinio::request_handle_t& req) {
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
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<long long>();
  if (it->is_number_unsigned() && it->get<unsigned long long>() <= 1000000000ULL) return static_cast<long long>(it->get<unsigned long long>());
  if (it->is_number_unsigned()) throw ApiError(400, fmt::format("'{}' is out of range", key));
  throw ApiError(400, fmt::format("'{}' must be an integer", key));
}

int queryInt(const restinio::query_string_params_t& q, const char* key, int fallback, int min, int max) {
  auto v = q.get_param(key);
  if (!v) return fallback;
  std::string text(v->data(), v->size());
  bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) throw ApiError(400, fmt::format("'{}' must be a whole number from {} to {}", key, min, max));
  int n = std::stoi(text);
  if (n < min || n > max) throw ApiError(400, fmt::format("'{}' must be a whole number from {} to {}", key, min, max));
  return n;
}

restinio::query_string_params_t query(const restinio::request_handle_t& req) {
  try {
    return restinio::parse_query(req->header().query());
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

long long pathId(const restinio::router::route_params_t& params) {
  auto v = params["id"];
  return std::stoll(std::string(v.data(), v.size()));
}

// Answers of the probes: for load balancers and monitoring, so without a token.
Reply healthReply(const Probes& probes) {
  if (probes.databaseAnswers()) return json(200, Json{{"status", "ok"}});
  return json(503, Json{{"status", "unavailable"}, {"error", "The database does not answer"}});
}

Reply metricsReply(const Probes& probes) {
  Reply r;
  r.body = probes.metricsText();
  r.contentType = "text/plain; version=0.0.4; charset=utf-8";
  return r;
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

restinio::default_request_handler_t makeHandler(AccountService& accounts, SearchService& searches, IdempotencyService& idempotency,
                                                SignInGuard& guard, BoundedPool& hashing, BoundedPool& heavy,
                                                const Config& config, const Probes& probes) {
  std::shared_ptr<Router> router = std::make_shared<Router>();
  const std::size_t maxBody = config.maxBodyBytes;

  using Handler = std::function<Reply(const restinio::request_handle_t&, const restinio::router::route_params_t&)>;
  using RouteHandler = restinio::router::express_request_handler_t;
  // Each kind of route below is made for its route's pattern, the label its requests are counted by.
  using MakeRoute = std::function<RouteHandler(std::string route)>;
  auto wrap = [maxBody](Handler h) -> MakeRoute {
    return [h = std::move(h), maxBody](std::string route) -> RouteHandler {
      return [h, maxBody, route](const restinio::request_handle_t& req, restinio::router::route_params_t params) {
        auto start = std::chrono::steady_clock::now();
        Reply r = answered(req, [&] {
          if (req->body().size() > maxBody) throw ApiError(413, "Request body is too large (at most 1 MiB)");
          return h(req, params);
        });
        send(req, std::move(r), start, route);
        return restinio::request_accepted();
      };
    };
  };
  // Routes that check a password: each attempt takes one of its address's attempts here, on the
  // HTTP thread, and the rest runs on a hashing thread, which sends the answer. A full queue is
  // answered at once, so sign-in traffic never holds up the other routes.
  auto hashed = [maxBody, &guard, &hashing](Handler h) -> MakeRoute {
    auto shared = std::make_shared<Handler>(std::move(h));
    return [shared, maxBody, &guard, &hashing](std::string route) -> RouteHandler {
      return [shared, maxBody, &guard, &hashing, route](const restinio::request_handle_t& req, restinio::router::route_params_t params) {
        auto start = std::chrono::steady_clock::now();
        const auto address = req->remote_endpoint().address().to_string();
        if (auto wait = guard.takeAttempt(address)) {
          Reply r = json(429, Json{{"error", "Too many sign-in attempts from this address; try again later"}});
          r.retryAfter = *wait;
          send(req, std::move(r), start, route);
          return restinio::request_accepted();
        }
        auto kept = std::make_shared<restinio::router::route_params_t>(std::move(params));
        auto task = [shared, req, kept, start, maxBody, route] {
          Reply r = answered(req, [&] {
            if (req->body().size() > maxBody) throw ApiError(413, "Request body is too large (at most 1 MiB)");
            return (*shared)(req, *kept);
          });
          send(req, std::move(r), start, route);
        };
        if (!hashing.trySubmit(std::move(task))) {
          Reply r = json(503, Json{{"error", "The service is busy; try again shortly"}});
          r.retryAfter = 1;
          send(req, std::move(r), start, route);
        }
        return restinio::request_accepted();
      };
    };
  };
  // Routes with heavy work of their own run it on the heavy pool, which sends the answer.
  // `atHand`, when given, answers on the HTTP thread when it can do so at once (an answer kept in
  // memory), and gives nothing otherwise.
  using QuickHandler = std::function<std::optional<Reply>(const restinio::request_handle_t&, const restinio::router::route_params_t&)>;
  auto offloaded = [maxBody, &heavy](Handler h, QuickHandler atHand = {}) -> MakeRoute {
    auto shared = std::make_shared<Handler>(std::move(h));
    return [shared, atHand, maxBody, &heavy](std::string route) -> RouteHandler {
      return [shared, atHand, maxBody, &heavy, route](const restinio::request_handle_t& req,
                                                      restinio::router::route_params_t params) {
        auto start = std::chrono::steady_clock::now();
        if (atHand) {
          std::optional<Reply> quick;
          Reply r = answered(req, [&] {
            if (req->body().size() > maxBody) throw ApiError(413, "Request body is too large (at most 1 MiB)");
            quick = atHand(req, params);
            return quick ? std::move(*quick) : Reply{};
          });
          if (quick || r.status != 200) {
            send(req, std::move(r), start, route);
            return restinio::request_accepted();
          }
        }
        auto kept = std::make_shared<restinio::router::route_params_t>(std::move(params));
        auto task = [shared, req, kept, start, maxBody, route] {
          Reply r = answered(req, [&] {
            if (req->body().size() > maxBody) throw ApiError(413, "Request body is too large (at most 1 MiB)");
            return (*shared)(req, *kept);
          });
          send(req, std::move(r), start, route);
        };
        if (!heavy.trySubmit(std::move(task))) {
          Reply r = json(503, Json{{"error", "The service is busy; try again shortly"}});
          r.retryAfter = 1;
          send(req, std::move(r), start, route);
        }
        return restinio::request_accepted();
      };
    };
  };
  // Every route but sign-in, registration and the plans needs a signed-in caller.
  auto authed = [&accounts](const restinio::request_handle_t& req) { return accounts.authenticate(authorization(req)); };
  // has_subscription tells whether the user has paid access now: a standing subscription, or days
  // granted that have not run out.
  auto userRecord = [&accounts](const UserRow& u) {
    auto record = userJson(u, accounts.freeSearchesLeft(u));
    record["has_subscription"] = accounts.hasAccess(u);
    return record;
  };
  // Creating routes act once per Idempotency-Key: a resent request gets the first answer again.
  // Errors of `act` are answers too, kept like any other (or given up, as finish decides).
  auto once = [&idempotency](const restinio::request_handle_t& req, long long userId, const std::string& route,
                             const std::function<Reply()>& act) {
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
      logInternalError(req, e.what());
    }
    return r;
  };

  const std::string api = "/api/v1";
  const std::string id = R"(/:id(\d{1,18}))";

  // The pattern a route is counted by: "{id}" where the router reads a number.
  auto on = [&router, &id](restinio::http_method_id_t method, const std::string& path, const MakeRoute& make) {
    auto label = path;
    if (auto at = label.find(id); at != std::string::npos) label.replace(at, id.size(), "/{id}");
    auto handler = make(label);
    router->add_handler(method, path, handler);
    // HEAD asks what GET would answer, without the body.
    if (method == restinio::http_method_get()) router->add_handler(restinio::http_method_head(), path, handler);
  };
  auto get = [&on](const std::string& path, const MakeRoute& make) { on(restinio::http_method_get(), path, make); };
  auto post = [&on](const std::string& path, const MakeRoute& make) { on(restinio::http_method_post(), path, make); };

  post(api + "/auth/register", hashed([&, userRecord, once](auto& req, auto&) {
    return once(req, 0, "register", [&] {
      auto body = bodyObject(req);
      auto s = accounts.registerUser(needString(body, "email"), needString(body, "password"), optString(body, "referral_code"));
      return json(201, Json{{"token", s.token}, {"user", userRecord(s.user)}});
    });
  }));
  post(api + "/auth/login", hashed([&, userRecord](auto& req, auto&) {
    auto body = bodyObject(req);
    auto s = accounts.login(needString(body, "email"), needString(body, "password"));
    return json(200, Json{{"token", s.token}, {"user", userRecord(s.user)}});
  }));
  get(api + "/user/profile", wrap([&, authed, userRecord](auto& req, auto&) {
    return json(200, Json{{"user", userRecord(accounts.profile(authed(req).userId))}});
  }));
  on(restinio::http_method_put(), api + "/user/profile", wrap([&, authed, userRecord](auto& req, auto&) {
    auto caller = authed(req);
    auto body = bodyObject(req);
    auto user = accounts.updateProfile(caller.userId, optString(body, "username"), optString(body, "preferred_language"));
    return json(200, Json{{"user", userRecord(user)}});
  }));
  post(api + "/user/change-password", hashed([&, authed](auto& req, auto&) {
    auto caller = authed(req);
    auto body = bodyObject(req);
    accounts.changePassword(caller, needString(body, "current_password"), needString(body, "new_password"));
    return json(200, Json{{"message", "Password changed"}});
  }));
  get(api + "/user/stats", wrap([&, authed](auto& req, auto&) {
    auto caller = authed(req);
    auto stats = searches.stats(caller.userId);
    auto user = accounts.profile(caller.userId);
    return json(200, Json{{"total_searches", stats.total},
                          {"completed_searches", stats.completed},
                          {"total_papers_found", stats.papers},
                          {"free_searches_remaining", accounts.freeSearchesLeft(user)}});
  }));
  get(api + "/plans", wrap([&config](auto&, auto&) {
    Json plans = Json::array();
    for (const auto& p : config.plans) plans.push_back(planJson(p));
    return json(200, Json{{"plans", plans}});
  }));

  // Which sources this service asks, for anyone: it tells no secret and explains empty chips.
  get(api + "/sources", wrap([&config](auto&, auto&) {
    Json list = Json::array();
    for (const auto& info : sourceRegistry()) {
      const auto& ep = config.sources.at(info.id);
      list.push_back(Json{{"id", info.id},
                          {"name", info.displayName},
                          {"role", info.make ? "search" : "pdf_links"},
                          {"enabled", ep.enabled},
                          {"reason", ep.enabled ? Json(nullptr) : Json(ep.offReason)}});
    }
    return json(200, Json{{"sources", std::move(list)}});
  }));

  post(api + "/search", wrap([&, authed, once](auto& req, auto&) {
    auto caller = authed(req);
    return once(req, caller.userId, "search", [&] {
      auto body = bodyObject(req);
      NewSearch s;
      s.query = needString(body, "query");
      s.context = optString(body, "context");
      s.researcherNames = optString(body, "researcher_names");
      s.yearStart = optInteger(body, "year_start");
      s.yearEnd = optInteger(body, "year_end");
      s.numResults = optInteger(body, "num_results");
      s.authorFilter = optString(body, "author_filter");
      s.minCitations = optInteger(body, "min_citations");
      s.excludeKeywords = optString(body, "exclude_keywords");
      return json(201, Json{{"search", searchJson(searches.create(caller.userId, s))}});
    });
  }));
  get(api + "/searches", wrap([&, authed](auto& req, auto&) {
    auto caller = authed(req);
    auto q = query(req);
    int page = queryInt(q, "page", 1, 1, 1000000);
    int perPage = queryInt(q, "per_page", 20, 1, 100);
    std::optional<std::string> status;
    if (auto st = q.get_param("status"); st && !st->empty()) {
      status = std::string(st->data(), st->size());
      if (*status != "pending" && *status != "processing" && *status != "completed" && *status != "failed")
        throw ApiError(400, "'status' must be one of pending, processing, completed, failed");
    }
    bool newest = true;
    if (auto sort = q.get_param("sort"); sort && !sort->empty()) {
      if (*sort == "oldest") newest = false;
      else if (*sort != "newest") throw ApiError(400, "'sort' must be newest or oldest");
    }
    auto result = searches.list(caller.userId, page, perPage, status, newest);
    return jsonText(200, searchListText(result.searches, result.total, page, perPage));
  }));
  get(api + "/search" + id + "/status", wrap([&, authed](auto& req, auto& params) {
    auto s = searches.get(authed(req).userId, pathId(params));
    auto full = searchJson(s);
    Json out{{"id", s.id}};
    for (const char* key :
         {"status", "total_results", "total_found", "duplicates_removed", "completed_at", "error_message", "source_errors"})
      out[key] = full[key];
    return json(200, out);
  }));
  get(api + "/search" + id + "/results", wrap([&, authed](auto& req, auto& params) {
    auto caller = authed(req);
    auto q = query(req);
    int page = queryInt(q, "page", 1, 1, 1000000);
    int perPage = queryInt(q, "per_page", 50, 1, 200);
    auto searchId = pathId(params);
    return jsonText(200, searches.resultsPageText(caller.userId, searchId, page, perPage));
  }));
  on(restinio::http_method_delete(), api + "/search" + id, wrap([&, authed](auto& req, auto& params) {
    searches.remove(authed(req).userId, pathId(params));
    return json(200, Json{{"message", "Search deleted"}});
  }));
  // An archive at hand in memory is sent from the HTTP thread; one still to be read from the
  // database or made is served off the HTTP threads, which stay free for everyone else meanwhile.
  auto archiveReply = [](const restinio::request_handle_t& req, long long searchId, const ArchiveFile& file) {
    Reply r;
    r.etag = file.etag;
    for (const auto& tag : headerValues(req, "If-None-Match")) {
      if (tag.find(file.etag) != std::string::npos || trim(tag) == "*") {
        r.status = 304;
        r.contentType.clear();
        return r;
      }
    }
    r.body = file.bytes;
    r.contentType = "application/zip";
    r.disposition = fmt::format("attachment; filename=\"citation_results_{}.zip\"", searchId);
    return r;
  };
  get(api + "/search" + id + "/download",
      offloaded(
          [&, authed, archiveReply](auto& req, auto& params) {
            auto searchId = pathId(params);
            return archiveReply(req, searchId, *searches.archive(authed(req).userId, searchId));
          },
          [&, authed, archiveReply](auto& req, auto& params) -> std::optional<Reply> {
            auto searchId = pathId(params);
            auto file = searches.archiveAtHand(authed(req).userId, searchId);
            if (!file) return std::nullopt;
            return archiveReply(req, searchId, *file);
          }));

  get("/healthz", wrap([probes](auto&, auto&) { return healthReply(probes); }));
  if (probes.metricsText) get("/metrics", wrap([probes](auto&, auto&) { return metricsReply(probes); }));

  router->non_matched_request_handler([](const restinio::request_handle_t& req) {
    auto start = std::chrono::steady_clock::now();
    send(req, json(404, Json{{"error", "Not found"}}), start, kUnmatched);
    return restinio::request_accepted();
  });

  // The server reads up to larger hard limits than these, so that a request just past them gets
  // an answer saying so instead of a closed connection.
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
      logInternalError(req, e.what());
      return refuse(400, "Malformed request");
    }
  };
}

restinio::default_request_handler_t makeMetricsHandler(const Probes& probes) {
  // Every answer ends its connection: scrapes are seconds apart, and a server that keeps no
  // connection open has none left to end when it stops.
  auto answer = [](const restinio::request_handle_t& req, Reply r, std::string_view route) {
    auto start = std::chrono::steady_clock::now();
    r.close = true;
    send(req, std::move(r), start, route);
    return restinio::request_accepted();
  };
  return [probes, answer](const restinio::request_handle_t& req) {
    const auto method = req->header().method();
    const bool reads = method == restinio::http_method_get() || method == restinio::http_method_head();
    const auto path = req->header().path();
    if (reads && path == "/metrics") return answer(req, answered(req, [&] { return metricsReply(probes); }), "/metrics");
    if (reads && path == "/healthz") return answer(req, answered(req, [&] { return healthReply(probes); }), "/healthz");
    return answer(req, json(404, Json{{"error", "Not found"}}), kUnmatched);
  };
}

}  // namespace quillory
