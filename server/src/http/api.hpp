// The HTTP API's request handler: the route table, the kinds of route it is made of, and the checks
// that come before routing.
#pragma once
#include <restinio/all.hpp>

#include "auth/account_service.hpp"
#include "auth/sign_in_guard.hpp"
#include "config.hpp"
#include "http/idempotency.hpp"
#include "http/probe_routes.hpp"
#include "jobs/alert_service.hpp"
#include "jobs/search_service.hpp"
#include "store/database.hpp"
#include "util/bounded_pool.hpp"

namespace quillory {

using Router = restinio::router::express_router_t<>;

class Timers;

// What the HTTP server calls for every request: the checks of the request line and header that
// come before routing, then the routes. Password checks run on `hashing`, answered from there; a
// request that waits for an earlier one with its Idempotency-Key waits on `timers`, holding no
// thread. /metrics is not served here, whatever `probes` holds.
restinio::default_request_handler_t makeHandler(Database& db, AccountService& accounts, SearchService& searches,
                                                AlertService& alerts, IdempotencyService& idempotency,
                                                SignInGuard& guard, BoundedPool& hashing, BoundedPool& heavy,
                                                Timers& timers, const Config& config, const Probes& probes);

// Limits of the request line and header that are answered (414, 431) before the connection is
// closed; past the server's hard limits it is closed without an answer.
inline constexpr std::size_t kMaxUrlBytes = 8 * 1024;
inline constexpr std::size_t kMaxFieldNameBytes = 1024;
inline constexpr std::size_t kMaxFieldValueBytes = 8 * 1024;
inline constexpr std::size_t kMaxFieldCount = 100;

// Whether a path's percent escapes are well formed and decode to valid UTF-8.
bool wellFormedPath(std::string_view path);

}  // namespace quillory
