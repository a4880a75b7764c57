#include "http/server.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <thread>

#include "auth/account_service.hpp"
#include "auth/crypto.hpp"
#include "auth/sign_in_guard.hpp"
#include "http/api.hpp"
#include "http/idempotency.hpp"
#include "http/timers.hpp"
#include "jobs/search_service.hpp"
#include "jobs/worker_pool.hpp"
#include "sources/transfer_engine.hpp"
#include "store/admin_store.hpp"
#include "store/database.hpp"
#include "store/idempotency.hpp"
#include "store/searches.hpp"
#include "store/source_store.hpp"
#include "store/users.hpp"
#include "util/bounded_pool.hpp"
#include "util/log.hpp"
#include "util/metrics.hpp"

namespace quillory {

namespace {

struct Traits : public restinio::default_traits_t {
  using request_handler_t = restinio::default_request_handler_t;
  static constexpr bool use_connection_count_limiter = true;
};

// RESTinio 0.6 leaves kept-alive connections open when it stops, to be destroyed with the
// io_context's pending work, after the acceptor whose connection counter they report to on
// destruction (a use-after-free). Ending them first, while the server still exists, lets each
// connection close and report in order. The server itself never closes them, so they are found
// as the process's sockets whose local port is the service's.
void endKeptAliveConnections(restinio::asio_ns::io_context& io, std::uint16_t port) {
  namespace fs = std::filesystem;
  // Answers handed over after the server stopped (password checks) are written first.
  io.restart();
  io.run_for(std::chrono::milliseconds(250));
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
      continue;  // the listening socket has no peer
    std::uint16_t localPort = 0;
    if (local.ss_family == AF_INET) localPort = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    else if (local.ss_family == AF_INET6) localPort = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    else continue;
    if (localPort == port) ::shutdown(fd, SHUT_RDWR);
  }
  // Each connection now reads its end of stream and closes.
  io.restart();
  io.run_for(std::chrono::seconds(2));
}

// Cuts the database connections once a stop has waited kStopGraceSeconds for the database.
class StopGuard {
 public:
  static constexpr int kStopGraceSeconds = 10;

  explicit StopGuard(Database& db) : db_(db) {}
  ~StopGuard() { disarm(); }

  void arm() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable() || disarmed_) return;
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (done_.wait_for(lock, std::chrono::seconds(kStopGraceSeconds), [this] { return disarmed_; })) return;
      lock.unlock();
      serviceLog().warn("the database kept the stop waiting for {} s; its connections are cut", kStopGraceSeconds);
      db_.interrupt();
    });
  }

  void disarm() {
    {
      std::lock_guard lock(mutex_);
      disarmed_ = true;
    }
    done_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  Database& db_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool disarmed_ = false;
  std::thread thread_;
};

}  // namespace

int runService(const Config& config) {
  initCrypto();
  curl_global_init(CURL_GLOBAL_DEFAULT);

  // HTTP threads hold a connection at most each; searches hold one only while they write, so a
  // few serve many, and the source cache and pacing take one for a moment.
  Database db(config.database, static_cast<std::size_t>(config.httpThreads + std::min(config.workers, 6) + 4),
              config.databaseTimeoutSeconds);
  UserStore users(db);
  SearchStore searchStore(db);
  IdempotencyStore idempotencyStore(db);
  if (db.backend() == Backend::Sqlite) searchStore.requeueAllProcessing();

  std::unique_ptr<SourceAnswerStore> answerCache;
  if (config.sourceCacheSeconds > 0) answerCache = std::make_unique<SourceAnswerStore>(db, config.sourceCacheSeconds);
  // SQLite serves one process, whose own queues keep the sources' terms.
  std::unique_ptr<SourcePacingStore> sharedPacing;
  if (db.backend() == Backend::Postgres) sharedPacing = std::make_unique<SourcePacingStore>(db);
  ArchiveCache archives(searchStore, 64u << 20);
  // Archive making and serving, apart from the HTTP threads.
  BoundedPool heavy(2, 64, 10);
  WorkerPool workers(searchStore, config, answerCache.get(), sharedPacing.get(), &archives);
  SignInGuard guard(config);
  BoundedPool hashing(config.hashThreads, static_cast<std::size_t>(config.hashQueue), 10);
  AccountService accounts(users, config, guard);
  SearchService searches(searchStore, users, accounts, archives, config, [&workers] { workers.wake(); });
  IdempotencyService idempotency(idempotencyStore);

  AdminStore adminStore(db);
  for (const auto& info : sourceRegistry())
    if (info.make && config.sources.at(info.id).enabled) metrics().declareSource(info.id);
  // The searches' states are read from the database at each scrape, so they hold for every
  // process on it, whichever one is scraped. Scrapes are answered only on the metrics address,
  // by its own thread: a scrape never takes an HTTP thread, and nobody on the API reads them.
  auto metricsText = [&adminStore, &answerCache] {
    auto text = metrics().exposition();
    auto counter = [&text](std::string_view name, std::string_view help, long long value) {
      text += fmt::format("# HELP {0} {1}\n# TYPE {0} counter\n{0} {2}\n", name, help, value);
    };
    if (answerCache) {
      counter("quillory_source_cache_hits_total", "Source requests answered from the shared cache.",
              answerCache->hits());
      counter("quillory_source_cache_misses_total", "Source requests the shared cache could not answer.",
              answerCache->misses());
    }
    const auto& engine = TransferEngine::shared();
    counter("quillory_source_transfers_total", "Source requests sent by this process.", engine.started());
    counter("quillory_source_connections_total", "Connections opened for them; the rest reused one.",
            engine.connections());
    try {
      auto byStatus = adminStore.searchesByStatus();
      text += gaugeText("quillory_searches", "Searches in the database, by state.", "state", byStatus);
      text += gaugeText("quillory_search_queue_depth", "Searches waiting for a worker (state pending).",
                        byStatus["pending"]);
      text += gaugeText("quillory_database_up", "Whether the database answered this scrape.", 1);
    } catch (const std::exception&) {
      text += gaugeText("quillory_database_up", "Whether the database answered this scrape.", 0);
    }
    return text;
  };
  Probes probes{[&adminStore] { return adminStore.answers(); }, metricsText};
  const bool metricsApart = !config.metricsHost.empty();
  // Metrics on an address of their own (a private interface), with a thread of their own.
  restinio::running_server_handle_t<restinio::default_traits_t> metricsServer;
  if (metricsApart)
    metricsServer =
        restinio::run_async(restinio::own_io_context(),
                            restinio::server_settings_t<restinio::default_traits_t>{}
                                .address(config.metricsHost)
                                .port(config.metricsPort)
                                .request_handler(makeMetricsHandler(probes))
                                .read_next_http_message_timelimit(std::chrono::seconds(config.readTimeoutSeconds))
                                .max_pipelined_requests(1),
                            1);

  // Requests waiting for an earlier one with their Idempotency-Key.
  Timers timers;
  using Server = restinio::http_server_t<Traits>;
  Server server{restinio::own_io_context(), [&](auto& s) {
                  s.address(config.host)
                      .port(config.port)
                      .request_handler(
                          makeHandler(accounts, searches, idempotency, guard, hashing, heavy, timers, config, probes))
                      .read_next_http_message_timelimit(std::chrono::seconds(config.readTimeoutSeconds))
                      .write_http_response_timelimit(std::chrono::seconds(60))
                      .handle_request_timeout(std::chrono::seconds(60))
                      .max_pipelined_requests(1)
                      .max_parallel_connections(config.maxConnections)
                      // Eight times the limits the handler answers 414 or 431 to.
                      .incoming_http_msg_limits(restinio::incoming_http_msg_limits_t{}
                                                    .max_url_size(8 * kMaxUrlBytes)
                                                    .max_field_name_size(8 * kMaxFieldNameBytes)
                                                    .max_field_value_size(8 * kMaxFieldValueBytes)
                                                    .max_field_count(2 * kMaxFieldCount)
                                                    // Bodies up to twice the limit are read and
                                                    // answered 413; larger ones end the connection.
                                                    .max_body_size(2 * config.maxBodyBytes));
                }};

  // A stop waits for requests, searches and releases that are talking to the database. When it has
  // stopped answering (a stalled server keeps its connections open, so no time-out of the
  // connection notices), the connections are cut after a while, and every such call fails at
  // once: the stop finishes well within systemd's 30 s.
  StopGuard stopGuard(db);
  restinio::asio_ns::signal_set signals(server.io_context(), SIGINT, SIGTERM);
  signals.async_wait([&](const restinio::asio_ns::error_code& ec, int sig) {
    if (ec) return;
    serviceLog().info("received signal {}, stopping", sig);
    stopGuard.arm();
    restinio::initiate_shutdown(server);
  });

  workers.start(config.workers);
  serviceLog().info(
      "quillory-server listening on http://{}:{}/api/v1 (database {}, {} searches at once, source cache {})",
      config.host, config.port, redactedConnection(config.database), config.workers,
      config.sourceCacheSeconds > 0 ? fmt::format("{} s", config.sourceCacheSeconds) : std::string("off"));
  std::vector<std::string> asked;
  for (const auto& info : sourceRegistry()) {
    const auto& ep = config.sources.at(info.id);
    if (ep.enabled) asked.push_back(info.displayName);
    else serviceLog().info("{} is off: {}", info.displayName, ep.offReason);
  }
  serviceLog().info("sources on: {}", fmt::join(asked, ", "));
  if (metricsApart) serviceLog().info("metrics on http://{}:{}/metrics", config.metricsHost, config.metricsPort);
  else serviceLog().info("metrics not served (no --metrics-listen)");
  int rc = 0;
  try {
    restinio::run(restinio::on_thread_pool(static_cast<std::size_t>(config.httpThreads),
                                           restinio::skip_break_signal_handling(), server));
  } catch (const std::exception& e) {
    serviceLog().error("server error: {}", loggableError(e));
    rc = 1;
  }
  // Answers of password checks still queued go out before the connections end, and so do those
  // of requests still waiting for an earlier one (409, to be sent again).
  hashing.stop();
  timers.stop();
  heavy.stop();
  endKeptAliveConnections(server.io_context(), config.port);
  if (metricsServer) {
    metricsServer->stop();
    metricsServer->wait();
  }
  workers.stop();
  stopGuard.disarm();
  // libcurl stays initialised: the source request engine ends with the process.
  serviceLog().info("stopped");
  return rc;
}

}  // namespace quillory
