#include "app.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_cache.hpp"
#include "auth/account_service.hpp"
#include "auth/crypto.hpp"
#include "auth/session_cache.hpp"
#include "auth/sign_in_guard.hpp"
#include "http/api.hpp"
#include "http/idempotency.hpp"
#include "http/probe_routes.hpp"
#include "http/server.hpp"
#include "http/timers.hpp"
#include "jobs/alert_service.hpp"
#include "jobs/rerun_pool.hpp"
#include "jobs/search_service.hpp"
#include "jobs/worker_pool.hpp"
#include "store/admin_store.hpp"
#include "store/database.hpp"
#include "store/idempotency.hpp"
#include "store/reruns.hpp"
#include "store/searches.hpp"
#include "store/source_store.hpp"
#include "store/users.hpp"
#include "util/bounded_pool.hpp"
#include "util/log.hpp"
#include "util/metrics.hpp"

namespace quillory {

namespace {

// Re-runs ask about one page per source and mostly wait on them; two keep up with many alerts
// and leave the searches' workers the database connections.
constexpr int kRerunThreads = 2;

void logStartup(const Config& config) {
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
  if (!config.metricsHost.empty())
    serviceLog().info("metrics on http://{}:{}/metrics", config.metricsHost, config.metricsPort);
  else serviceLog().info("metrics not served (no --metrics-listen)");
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
  RerunStore rerunStore(searchStore);
  if (db.backend() == Backend::Sqlite) {
    searchStore.requeueAllProcessing();
    rerunStore.requeueAllRunning();
  }

  std::unique_ptr<SourceAnswerStore> answerCache;
  if (config.sourceCacheSeconds > 0) answerCache = std::make_unique<SourceAnswerStore>(db, config.sourceCacheSeconds);
  // SQLite serves one process, whose own queues keep the sources' terms.
  std::unique_ptr<SourcePacingStore> sharedPacing;
  if (db.backend() == Backend::Postgres) sharedPacing = std::make_unique<SourcePacingStore>(db);
  ArchiveCache archives(searchStore, std::filesystem::path(config.stateDir) / "archives");
  archives.sweep();
  // Archive making and serving, apart from the HTTP threads.
  BoundedPool heavy(2, 64, 10);
  WorkerPool workers(searchStore, config, answerCache.get(), sharedPacing.get(), &archives);
  RerunPool reruns(searchStore, rerunStore, config, sharedPacing.get());
  SignInGuard guard(config);
  BoundedPool hashing(config.hashThreads, static_cast<std::size_t>(config.hashQueue), 10);
  SessionCache sessions(std::chrono::milliseconds(config.sessionCacheMs));
  AccountService accounts(users, config, guard, sessions);
  SearchService searches(searchStore, users, accounts, archives, config, [&workers] { workers.wake(); });
  IdempotencyService idempotency(idempotencyStore);
  AlertService alerts(searchStore, rerunStore, config, [&reruns] { reruns.wake(); });

  AdminStore adminStore(db);
  for (const auto& info : sourceRegistry())
    if (info.make && config.sources.at(info.id).enabled) metrics().declareSource(info.id);
  // Scrapes are answered only on the metrics address, by its own thread: a scrape never takes an
  // HTTP thread, and nobody on the API reads them.
  Probes probes{[&adminStore] { return adminStore.answers(); },
                [&adminStore, &answerCache] { return metricsText(adminStore, answerCache.get()); }};

  // Requests waiting for an earlier one with their Idempotency-Key.
  Timers timers;
  // A stop waits for requests, searches and releases that are talking to the database. When it has
  // stopped answering (a stalled server keeps its connections open, so no time-out of the
  // connection notices), the connections are cut after a while, and every such call fails at
  // once: the stop finishes well within systemd's 30 s.
  StopGuard stopGuard(db);
  auto api = makeHandler(db, accounts, searches, alerts, idempotency, guard, hashing, heavy, timers, config, probes);
  const int rc = serveHttp(
      config, std::move(api), makeMetricsHandler(probes),
      [&] {
        workers.start(config.workers);
        reruns.start(kRerunThreads);
        logStartup(config);
      },
      [&] { stopGuard.arm(); },
      // Answers of password checks still queued go out before the connections end, and so do
      // those of requests still waiting for an earlier one (409, to be sent again).
      [&] {
        hashing.stop();
        timers.stop();
        heavy.stop();
      });
  workers.stop();
  reruns.stop();
  stopGuard.disarm();
  // libcurl stays initialised: the source request engine ends with the process.
  serviceLog().info("stopped");
  return rc;
}

}  // namespace quillory
