#include "http/server.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <csignal>

#include "auth/account_service.hpp"
#include "auth/crypto.hpp"
#include "http/api.hpp"
#include "http/idempotency.hpp"
#include "jobs/search_service.hpp"
#include "jobs/worker_pool.hpp"
#include "store/database.hpp"
#include "store/idempotency.hpp"
#include "store/searches.hpp"
#include "store/users.hpp"

namespace quillory {

namespace {

struct Traits : public restinio::default_traits_t {
  using request_handler_t = Router;
  static constexpr bool use_connection_count_limiter = true;
};

std::string redactedTarget(const std::string& db) {
  // Connection URLs may carry a password; show only the scheme and host part after '@'.
  auto at = db.rfind('@');
  auto scheme = db.find("://");
  if (at == std::string::npos || scheme == std::string::npos) return db;
  return db.substr(0, scheme + 3) + "***@" + db.substr(at + 1);
}

}  // namespace

int runService(const Config& config) {
  initCrypto();
  curl_global_init(CURL_GLOBAL_DEFAULT);

  // HTTP threads and workers each hold a connection at most, plus headroom for the sources' wait.
  Database db(config.database, static_cast<std::size_t>(config.httpThreads + config.workers + 2));
  UserStore users(db);
  SearchStore searchStore(db);
  IdempotencyStore idempotencyStore(db);
  if (db.backend() == Backend::Sqlite) searchStore.requeueAllProcessing();

  WorkerPool workers(searchStore, config);
  AccountService accounts(users, config);
  SearchService searches(searchStore, users, accounts, config, [&workers] { workers.wake(); });
  IdempotencyService idempotency(idempotencyStore, config);

  using Server = restinio::http_server_t<Traits>;
  Server server{restinio::own_io_context(), [&](auto& s) {
                  s.address(config.host)
                      .port(config.port)
                      .request_handler(makeRouter(accounts, searches, idempotency, config))
                      .read_next_http_message_timelimit(std::chrono::seconds(config.readTimeoutSeconds))
                      .write_http_response_timelimit(std::chrono::seconds(60))
                      .handle_request_timeout(std::chrono::seconds(60))
                      .max_pipelined_requests(1)
                      .max_parallel_connections(config.maxConnections)
                      .incoming_http_msg_limits(restinio::incoming_http_msg_limits_t{}
                                                    .max_url_size(8 * 1024)
                                                    .max_field_name_size(1024)
                                                    .max_field_value_size(8 * 1024)
                                                    .max_field_count(100)
                                                    // Bodies up to twice the limit are read and
                                                    // answered 413; larger ones end the connection.
                                                    .max_body_size(2 * config.maxBodyBytes));
                }};

  restinio::asio_ns::signal_set signals(server.io_context(), SIGINT, SIGTERM);
  signals.async_wait([&](const restinio::asio_ns::error_code& ec, int sig) {
    if (ec) return;
    fmt::print(stderr, "received signal {}, stopping\n", sig);
    restinio::initiate_shutdown(server);
  });

  workers.start(config.workers);
  fmt::print(stderr, "quillory-server listening on http://{}:{}/api/v1 (database {}, {} workers)\n", config.host, config.port,
             redactedTarget(config.database), config.workers);
  std::string asked;
  for (const auto& info : sourceRegistry()) {
    const auto& ep = config.sources.at(info.id);
    if (ep.enabled) asked += (asked.empty() ? "" : ", ") + info.displayName;
    else fmt::print(stderr, "{} is off: {}\n", info.displayName, ep.offReason);
  }
  fmt::print(stderr, "sources on: {}\n", asked);
  int rc = 0;
  try {
    restinio::run(restinio::on_thread_pool(static_cast<std::size_t>(config.httpThreads), restinio::skip_break_signal_handling(),
                                           server));
  } catch (const std::exception& e) {
    fmt::print(stderr, "server error: {}\n", e.what());
    rc = 1;
  }
  workers.stop();
  curl_global_cleanup();
  fmt::print(stderr, "stopped\n");
  return rc;
}

}  // namespace quillory
