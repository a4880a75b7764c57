#include "config.hpp"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>

#include "sources/source.hpp"
#include "util/text.hpp"

namespace quillory {

std::string defaultDatabasePath() {
  namespace fs = std::filesystem;
  fs::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = fs::path(home) / ".local" / "share";
  else
    base = ".";
  auto dir = base / "quillory";
  fs::create_directories(dir);
  return (dir / "quillory-server.db").string();
}

static PlanConfig parsePlan(const std::string& text) {
  // id:name:days:price
  auto parts = std::vector<std::string>{};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    auto pos = text.find(':', start);
    if (pos == std::string::npos) throw CLI::ValidationError("--plan", "expected ID:NAME:DAYS:PRICE, got '" + text + "'");
    parts.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  parts.push_back(text.substr(start));
  PlanConfig p;
  p.id = trim(parts[0]);
  p.name = trim(parts[1]);
  try {
    p.days = std::stoi(parts[2]);
    p.price = std::stod(parts[3]);
  } catch (const std::exception&) {
    throw CLI::ValidationError("--plan", "days and price must be numbers in '" + text + "'");
  }
  if (p.id.empty() || p.name.empty() || p.days <= 0 || p.price < 0)
    throw CLI::ValidationError("--plan", "a plan needs an id, a name, days > 0 and a price >= 0: '" + text + "'");
  return p;
}

std::optional<Config> parseCommandLine(int argc, char** argv, int& exitCode) {
  Config cfg;
  CLI::App app{"quillory-server: the Quillory paper search service (JSON API under /api/v1)"};
  app.option_defaults()->always_capture_default();

  std::string listen = "127.0.0.1:5000";
  app.add_option("--listen", listen, "Address and port to listen on (HOST:PORT)")->envname("QUILLORY_LISTEN");
  app.add_option("--database", cfg.database,
                 "SQLite file path or postgresql:// connection URL (default: quillory-server.db in the user's data folder)")
      ->envname("QUILLORY_DATABASE");
  app.add_option("--workers", cfg.workers, "Search worker threads")->envname("QUILLORY_WORKERS")->check(CLI::Range(1, 64));
  app.add_option("--http-threads", cfg.httpThreads, "HTTP handler threads")->envname("QUILLORY_HTTP_THREADS")->check(CLI::Range(1, 64));
  app.add_option("--free-searches-per-day", cfg.freeSearchesPerDay, "Free searches per user and UTC day")
      ->envname("QUILLORY_FREE_SEARCHES_PER_DAY")->check(CLI::Range(0, 1000000));
  app.add_option("--referral-credit", cfg.referralCredit, "Credit (EUR) given to a referral code's owner per registration")
      ->envname("QUILLORY_REFERRAL_CREDIT")->check(CLI::Range(0.0, 1000.0));
  app.add_option("--token-days", cfg.tokenDays, "Days a sign-in token stays valid")->envname("QUILLORY_TOKEN_DAYS")->check(CLI::Range(1, 365));
  app.add_option("--source-timeout", cfg.sourceTimeoutSeconds, "Seconds allowed for one source request")
      ->envname("QUILLORY_SOURCE_TIMEOUT")->check(CLI::Range(1, 600));
  app.add_option("--source-max-bytes", cfg.sourceMaxBytes, "Largest source answer accepted, in bytes")
      ->envname("QUILLORY_SOURCE_MAX_BYTES")->check(CLI::Range(std::size_t{1024}, std::size_t{1} << 30));
  app.add_option("--job-lease", cfg.jobLeaseSeconds,
                 "Seconds after which a search left processing by a vanished worker is taken up again")
      ->envname("QUILLORY_JOB_LEASE")->check(CLI::Range(2, 86400));
  app.add_option("--max-connections", cfg.maxConnections, "Most HTTP connections served at once")
      ->envname("QUILLORY_MAX_CONNECTIONS")->check(CLI::Range(std::size_t{1}, std::size_t{100000}));
  app.add_option("--read-timeout", cfg.readTimeoutSeconds, "Seconds allowed to read one request")
      ->envname("QUILLORY_READ_TIMEOUT")->check(CLI::Range(1, 3600));
  app.add_option("--idempotency-wait", cfg.idempotencyWaitSeconds,
                 "Seconds a repeated request waits for the first one with its Idempotency-Key before answering 409")
      ->envname("QUILLORY_IDEMPOTENCY_WAIT")->check(CLI::Range(0, 60));
  std::vector<std::string> plans = {"1day:1 Day Pass:1:2.99", "1week:1 Week Pass:7:9.99", "1month:1 Month Pass:30:24.99"};
  app.add_option("--plan", plans, "Plans offered, in display order, each ID:NAME:DAYS:PRICE (EUR); comma-separated in the environment")
      ->envname("QUILLORY_PLAN")->delimiter(',');

  for (const auto& info : sourceRegistry()) {
    auto& ep = cfg.sources[info.id];
    ep.url = info.defaultUrl;
    ep.intervalMs = info.defaultIntervalMs;
    std::string upper;
    for (char c : info.id) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    app.add_option("--" + info.id + "-url", ep.url, info.displayName + " base address")->envname("QUILLORY_" + upper + "_URL");
    app.add_option("--" + info.id + "-key", ep.key, info.displayName + " API key (empty: none)")->envname("QUILLORY_" + upper + "_KEY");
    app.add_option("--" + info.id + "-interval", ep.intervalMs,
                   "Least milliseconds between two " + info.displayName + " requests; above 0 they also go one at a time")
        ->envname("QUILLORY_" + upper + "_INTERVAL")->check(CLI::Range(0L, 600000L));
  }

  try {
    app.parse(argc, argv);
    auto colon = listen.rfind(':');
    if (colon == std::string::npos) throw CLI::ValidationError("--listen", "expected HOST:PORT");
    cfg.host = listen.substr(0, colon);
    if (cfg.host.size() > 2 && cfg.host.front() == '[' && cfg.host.back() == ']') cfg.host = cfg.host.substr(1, cfg.host.size() - 2);
    int port = std::stoi(listen.substr(colon + 1));
    if (port < 0 || port > 65535 || cfg.host.empty()) throw CLI::ValidationError("--listen", "bad HOST:PORT '" + listen + "'");
    cfg.port = static_cast<std::uint16_t>(port);
    for (const auto& p : plans) cfg.plans.push_back(parsePlan(p));
    if (cfg.jobLeaseSeconds <= cfg.sourceTimeoutSeconds)
      throw CLI::ValidationError("--job-lease", "must be longer than --source-timeout");
  } catch (const CLI::ParseError& e) {
    exitCode = app.exit(e);
    return std::nullopt;
  } catch (const std::invalid_argument&) {
    fmt::print(stderr, "--listen: bad port in '{}'\n", listen);
    exitCode = 2;
    return std::nullopt;
  }
  if (cfg.database.empty()) cfg.database = defaultDatabasePath();
  return cfg;
}

}  // namespace quillory
