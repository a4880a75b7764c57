/*
 * Turns the command line and the QUILLORY_ environment variables into one checked Config.
 * parseCommandLine registers the options, lets CLI11 fill the variables they are bound to, then
 * runs the checks that need several options together and settles each source's address, key,
 * pacing and on or off state. The helpers below refuse a bad value by throwing, and that
 * function's catch blocks turn the exception into a printed message and an exit code. Database and
 * state folder defaults come last, the second derived from the first. sourceSettings copies one
 * source's settled values back out of the Config.
 */
#include "config.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sys/stat.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sources/source.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace quillory {

// Picks the folder from XDG_DATA_HOME, then HOME, then the current directory, and creates it as a
// side effect, so call this only when the path will be used. With only HOME=/home/ana set, the
// result is /home/ana/.local/share/quillory/quillory-server.db.
std::string defaultDatabasePath() {
  namespace fs = std::filesystem;
  fs::path base;
  // A variable that is set but empty counts as unset; otherwise the path would start from an empty
  // base.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".local" / "share";
  else base = ".";
  // create_directories returns true only when it made the folder, so the permissions of one that
  // already exists are left as its owner set them. A failure throws
  // std::filesystem::filesystem_error to the caller.
  auto dir = base / "quillory";
  // The database holds password hashes and the sessions' digests: the folder is the owner's alone.
  if (fs::create_directories(dir)) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  return (dir / "quillory-server.db").string();
}

// The first that applies wins: the folder systemd hands over, the folder of the SQLite file, or,
// for a PostgreSQL URL, which has no folder, the user's data folder.
std::string defaultStateDir(const std::string& database) {
  namespace fs = std::filesystem;
  if (const char* systemd = std::getenv("STATE_DIRECTORY"); systemd && *systemd) {
    // systemd separates several state directories by colons and the first is taken:
    // "/var/lib/a:/var/lib/b" gives "/var/lib/a". Without a colon find returns npos and substr
    // keeps the whole text.
    std::string first = systemd;
    return first.substr(0, first.find(':'));
  }
  // rfind with position 0 can match only at the start, which makes it a prefix test. Whatever has
  // neither prefix is taken as a file path.
  if (database.rfind("postgresql://", 0) != 0 && database.rfind("postgres://", 0) != 0) {
    // "data/q.db" gives "data"; a bare "q.db" has an empty parent, which becomes "." so that the
    // result is a usable folder.
    auto folder = fs::path(database).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
  }
  // This also creates the data folder, although the database itself lives elsewhere.
  return fs::path(defaultDatabasePath()).parent_path().string();
}

namespace {

// Builds the middle of a source's environment names, so an id "abc" is read from QUILLORY_ABC_KEY.
// The message about a missing key uses it too, so the name it tells is the one that is read. The
// cast matters because std::toupper is undefined for a negative char.
std::string upperId(const std::string& id) {
  std::string upper;
  for (char c : id) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return upper;
}

// Keys travel in header lines and URLs: printable ASCII without spaces, so none can smuggle a
// second header in.
bool plausibleKey(const std::string& key) {
  // An empty key fails here, so callers for whom a key is optional test for empty first. Bytes of
  // 0x80 and above fail whether char is signed (they are negative) or not (they are above 0x7F).
  return !key.empty() && key.size() <= 1024 &&
         std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// Checks the form only; whether the address exists is not asked. Beyond the shape, it keeps out
// whatever would turn one address into a list or a display name.
bool plausibleEmail(const std::string& e) {
  auto at = e.find('@');
  // Exactly one '@', and not in first place. 254 characters is the longest address that mail
  // transport can carry.
  if (e.size() > 254 || at == std::string::npos || at == 0 || e.find('@', at + 1) != std::string::npos) return false;
  auto dot = e.find('.', at);
  if (dot == std::string::npos || dot == at + 1 || dot + 1 == e.size()) return false;
  return std::all_of(e.begin(), e.end(), [](char c) {
    return c > 0x20 && c < 0x7F && std::string_view("<>()[]\\,;:\"").find(c) == std::string_view::npos;
  });
}

// Reads, trims and checks the key held by a file. The errors name the option and the path, not the
// content, since that is a secret.
std::string readKeyFile(const std::string& option, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CLI::ValidationError(option, "cannot read '" + path + "'");
  // One byte more than the limit, so that a file too large is noticed without reading all of it:
  // 4096 bytes pass, and 4097 or more fill the buffer and are refused below.
  std::string text(4097, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Reading a file shorter than the buffer sets the stream's fail bit although all went well, so
  // the count of bytes read is what tells, not the stream's state.
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > 4096)
    throw CLI::ValidationError(option, "'" + path + "' is larger than 4 KiB; it should hold one key");
  // Trimmed before the check because plausibleKey refuses line ends; one that remains between two
  // keys is still refused.
  auto key = trim(text);
  if (!plausibleKey(key))
    throw CLI::ValidationError(option, "'" + path + "' should hold one key: printable characters, no spaces");
  return key;
}

// Gives for example "350 ms, 3 at a time"; a maxConcurrent of 0 sets no such limit and is left
// out.
std::string pacingText(const Pacing& p) {
  auto text = p.intervalMs > 0 ? fmt::format("{} ms", p.intervalMs) : std::string("0 ms");
  if (p.maxConcurrent > 0) text += fmt::format(", {} at a time", p.maxConcurrent);
  return text;
}

bool samePacing(const Pacing& a, const Pacing& b) {
  return a.intervalMs == b.intervalMs && a.maxConcurrent == b.maxConcurrent;
}

// The source's own terms as the help shows them.
std::string defaultPacingText(const SourceInfo& info) {
  // The arguments are whether there is a key and whether there is a contact address, as where
  // parseCommandLine settles the pacing. A variant is told only when it differs from the plain
  // one: 1000 ms plain and 100 ms with a key give "1000 ms; with a key 100 ms".
  auto plain = info.pacing(false, false), keyed = info.pacing(true, false), contact = info.pacing(false, true);
  auto text = pacingText(plain);
  if (info.takesKey && !samePacing(keyed, plain)) text += "; with a key " + pacingText(keyed);
  if (!samePacing(contact, plain)) text += "; with --contact-email " + pacingText(contact);
  return text;
}

// A port that is no number, reported as such (exit code 2) rather than as CLI11's validation error.
struct BadPort {
  // Not derived from CLI::ParseError, so it passes that catch block and reaches its own.
  std::string option, text;
};

// HOST:PORT, the host optionally in brackets (IPv6).
void parseHostPort(const std::string& option, const std::string& text, std::string& host, std::uint16_t& port) {
  // The last colon splits, because an IPv6 host has colons of its own: "[::1]:5000" gives the host
  // "[::1]", then "::1" without brackets, and port 5000.
  auto colon = text.rfind(':');
  if (colon == std::string::npos) throw CLI::ValidationError(option, "expected HOST:PORT");
  host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  int number = -1;
  try {
    // std::stoi throws invalid_argument for text that is no number, as in "host:", and
    // out_of_range for one beyond int; both derive from logic_error.
    number = std::stoi(text.substr(colon + 1));
  } catch (const std::logic_error&) {
    throw BadPort{option, text};
  }
  // The range is checked before the cast, which would silently wrap 65536 to 0. Port 0 is
  // accepted, an empty host as in ":5000" is not.
  if (number < 0 || number > 65535 || host.empty()) throw CLI::ValidationError(option, "bad HOST:PORT '" + text + "'");
  port = static_cast<std::uint16_t>(number);
}

// Per source, what the options hold before the endpoint is settled.
struct SourceOptions {
  // Bound to the options while parsing and read once afterwards; the settled values go to
  // cfg.sources.
  std::string keyFile;
  long intervalMs = -1;  // -1: as the source's terms say
};

}  // namespace

// An id that the Config does not hold is no error: address, key and pacing then keep their
// defaults. Only the pointer `cancel` is stored, so the flag must live as long as the settings are
// in use.
SourceSettings sourceSettings(const Config& config, const SourceInfo& source, const std::atomic<bool>* cancel) {
  SourceSettings s;
  s.id = source.id;
  if (auto ep = config.sources.find(source.id); ep != config.sources.end()) {
    s.baseUrl = ep->second.url;
    s.key = ep->second.key;
    s.pacing = ep->second.pacing;
  }
  s.contactEmail = config.contactEmail;
  s.timeoutSeconds = config.sourceTimeoutSeconds;
  s.maxBytes = config.sourceMaxBytes;
  s.cancel = cancel;
  return s;
}

static PlanConfig parsePlan(const std::string& text) {
  // id:name:days:price
  auto parts = std::vector<std::string>{};
  std::size_t start = 0;
  // Cuts at the first three colons and leaves the rest as the price: "1week:1 Week Pass:7:9.99"
  // gives "1week", "1 Week Pass", "7" and "9.99". A name therefore cannot contain a colon, which
  // would push part of it into the days.
  for (int i = 0; i < 3; ++i) {
    auto pos = text.find(':', start);
    if (pos == std::string::npos)
      throw CLI::ValidationError("--plan", "expected ID:NAME:DAYS:PRICE, got '" + text + "'");
    parts.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  parts.push_back(text.substr(start));
  PlanConfig p;
  p.id = trim(parts[0]);
  p.name = trim(parts[1]);
  try {
    // Both conversions throw on text that does not start with a number or is out of range; one
    // catch gives the same message for either.
    p.days = std::stoi(parts[2]);
    p.price = std::stod(parts[3]);
  } catch (const std::exception&) {
    throw CLI::ValidationError("--plan", "days and price must be numbers in '" + text + "'");
  }
  if (p.id.empty() || p.name.empty() || p.days <= 0 || p.price < 0)
    throw CLI::ValidationError("--plan", "a plan needs an id, a name, days > 0 and a price >= 0: '" + text + "'");
  return p;
}

// An empty result means the process should end with `exitCode`, which covers --help as well as
// errors. On success `exitCode` is left untouched, so the caller should read it only when nothing
// is returned.
std::optional<Config> parseCommandLine(int argc, char** argv, int& exitCode) {
  Config cfg;
  CLI::App app{"quillory-server: the Quillory paper search service (JSON API under /api/v1)"};
  // Applies to options added after it, so it comes first. The help then shows the value each bound
  // variable holds when its option is added, which is why defaults must be in place before
  // add_option.
  app.option_defaults()->always_capture_default();

  std::string listen = "127.0.0.1:5000";
  app.add_option("--listen", listen, "Address and port to listen on (HOST:PORT)")->envname("QUILLORY_LISTEN");
  app.add_option(
         "--database", cfg.database,
         "SQLite file path or postgresql:// connection URL (default: quillory-server.db in the user's data folder)")
      ->envname("QUILLORY_DATABASE");
  app.add_option("--state-dir", cfg.stateDir,
                 "Folder of the files the service keeps (archives, under archives/, each the owner's alone; default: "
                 "$STATE_DIRECTORY, the SQLite file's folder, or the user's data folder)")
      ->envname("QUILLORY_STATE_DIR");
  app.add_option("--searches-in-flight,--workers", cfg.workers,
                 "Searches this process works on at once; each mostly waits on its sources")
      ->envname("QUILLORY_SEARCHES_IN_FLIGHT")
      ->check(CLI::Range(1, 256));
  // The range starts at 1, so the 0 that is tested after parsing can only mean "not given".
  // default_str changes the help text alone, not the value.
  app.add_option("--max-running-per-user", cfg.maxRunningPerUser,
                 "Searches of one user this process works on at once; the others of that user wait while other "
                 "users' searches start, and queued searches are taken user by user, the user whose search started "
                 "least recently first")
      ->envname("QUILLORY_MAX_RUNNING_PER_USER")
      ->check(CLI::Range(1, 256))
      ->default_str("half of --searches-in-flight");
  app.add_option("--max-alerts-per-user", cfg.maxAlertsPerUser,
                 "Searches of one user that may re-run themselves on a schedule (alerts)")
      ->envname("QUILLORY_MAX_ALERTS_PER_USER")
      ->check(CLI::Range(0, 10000));
  // The upper bound is a real day of 86400 seconds, so the option can shorten a day but not
  // stretch it.
  app.add_option("--alert-day", cfg.alertDaySeconds,
                 "Seconds one day of an alert's period lasts; shorter only to try alerts out or test them")
      ->envname("QUILLORY_ALERT_DAY")
      ->check(CLI::Range(1, 86400));
  app.add_option("--alert-check-interval", cfg.alertCheckSeconds,
                 "Seconds between two looks for alerts that are due (re-runs asked for start at once)")
      ->envname("QUILLORY_ALERT_CHECK_INTERVAL")
      ->check(CLI::Range(1, 3600));
  app.add_option("--http-threads", cfg.httpThreads, "HTTP handler threads")
      ->envname("QUILLORY_HTTP_THREADS")
      ->check(CLI::Range(1, 64));
  app.add_option("--free-searches-per-day", cfg.freeSearchesPerDay, "Free searches per user and UTC day")
      ->envname("QUILLORY_FREE_SEARCHES_PER_DAY")
      ->check(CLI::Range(0, 1000000));
  app.add_option("--referral-credit", cfg.referralCredit,
                 "Credit (EUR) given to a referral code's owner per registration")
      ->envname("QUILLORY_REFERRAL_CREDIT")
      ->check(CLI::Range(0.0, 1000.0));
  app.add_option("--token-days", cfg.tokenDays, "Days a sign-in token stays valid")
      ->envname("QUILLORY_TOKEN_DAYS")
      ->check(CLI::Range(1, 365));
  app.add_option("--source-timeout", cfg.sourceTimeoutSeconds, "Seconds allowed for one source request")
      ->envname("QUILLORY_SOURCE_TIMEOUT")
      ->check(CLI::Range(1, 600));
  app.add_option("--source-cache", cfg.sourceCacheSeconds,
                 "Seconds a source's answer is reused for the same request, by every process on the database; 0 turns "
                 "the cache off")
      ->envname("QUILLORY_SOURCE_CACHE")
      ->check(CLI::Range(0L, 30L * 86400));
  // CLI::Range deduces one type from its two bounds, so both are spelled as std::size_t. They span
  // 1 KiB to 1 GiB.
  app.add_option("--source-max-bytes", cfg.sourceMaxBytes, "Largest source answer accepted, in bytes")
      ->envname("QUILLORY_SOURCE_MAX_BYTES")
      ->check(CLI::Range(std::size_t{1024}, std::size_t{1} << 30));
  app.add_option("--job-lease", cfg.jobLeaseSeconds,
                 "Seconds after which a search left processing by a vanished worker is taken up again; a working "
                 "run renews it every third of that")
      ->envname("QUILLORY_JOB_LEASE")
      ->check(CLI::Range(2, 86400));
  app.add_option("--database-timeout", cfg.databaseTimeoutSeconds,
                 "Seconds allowed to connect to the database and to run one statement there, and to wait for a busy "
                 "SQLite file; on PostgreSQL, keepalives and the TCP user timeout give up on a silent server "
                 "within it")
      ->envname("QUILLORY_DATABASE_TIMEOUT")
      ->check(CLI::Range(1, 3600));
  app.add_option("--max-connections", cfg.maxConnections, "Most HTTP connections served at once")
      ->envname("QUILLORY_MAX_CONNECTIONS")
      ->check(CLI::Range(std::size_t{1}, std::size_t{100000}));
  app.add_option("--read-timeout", cfg.readTimeoutSeconds,
                 "Seconds allowed to read one request, headers and body, and to wait for the next on a kept-alive "
                 "connection; short, so half-sent requests cannot hold the connections for long")
      ->envname("QUILLORY_READ_TIMEOUT")
      ->check(CLI::Range(1, 3600));
  app.add_option("--idempotency-wait", cfg.idempotencyWaitSeconds,
                 "Seconds a repeated request waits, holding no thread, for the first one with its Idempotency-Key "
                 "before answering 409 with Retry-After")
      ->envname("QUILLORY_IDEMPOTENCY_WAIT")
      ->check(CLI::Range(0, 60));
  app.add_option("--hash-threads", cfg.hashThreads,
                 "Threads that hash passwords (sign-in, registration, password change), apart from the HTTP threads. "
                 "Each hash maps and unmaps 64 MiB, which holds up the process's other threads: more than one "
                 "raises sign-ins a second (about 21 with one, 41 with two) and the other routes' latency with it")
      ->envname("QUILLORY_HASH_THREADS")
      ->check(CLI::Range(1, 64));
  app.add_option("--hash-queue", cfg.hashQueue,
                 "Password checks that may wait for a hashing thread; more are answered 503 with Retry-After")
      ->envname("QUILLORY_HASH_QUEUE")
      ->check(CLI::Range(1, 100000));
  app.add_option("--sign-in-per-minute", cfg.signInPerMinute,
                 "Sign-in, registration and password-change attempts per client address and minute, in bursts of as "
                 "many; more are answered 429 with Retry-After. Behind a proxy every client shares its address")
      ->envname("QUILLORY_SIGN_IN_PER_MINUTE")
      ->check(CLI::Range(1, 1000000));
  app.add_option("--sign-in-free-failures", cfg.signInFreeFailures,
                 "Wrong passwords for one account before it must wait (429 with Retry-After)")
      ->envname("QUILLORY_SIGN_IN_FREE_FAILURES")
      ->check(CLI::Range(1, 1000));
  app.add_option("--sign-in-backoff", cfg.signInBackoffSeconds,
                 "Seconds an account waits after its last free failure; each further failure doubles it")
      ->envname("QUILLORY_SIGN_IN_BACKOFF")
      ->check(CLI::Range(1, 3600));
  app.add_option("--sign-in-backoff-max", cfg.signInBackoffMaxSeconds, "Longest wait after failed sign-ins, in seconds")
      ->envname("QUILLORY_SIGN_IN_BACKOFF_MAX")
      ->check(CLI::Range(1, 86400));
  app.add_option("--max-sessions-per-user", cfg.maxSessionsPerUser,
                 "Sign-in sessions kept per user; a new one ends the oldest")
      ->envname("QUILLORY_MAX_SESSIONS_PER_USER")
      ->check(CLI::Range(1, 10000));
  // 0 must stay allowed: SessionCache takes a trust of zero as off, and its find and remember then
  // return before touching the table.
  app.add_option("--session-cache-ms", cfg.sessionCacheMs,
                 "Milliseconds a checked sign-in session is trusted without asking the database again. A session "
                 "this process ends is refused at once; one ended by another process (a users task, another "
                 "service on the same PostgreSQL) at most this long after. 0 asks the database on every request")
      ->envname("QUILLORY_SESSION_CACHE_MS")
      ->check(CLI::Range(0, 60000));
  // These stand only when no plan is given: CLI11 replaces the vector's content, so a single
  // --plan drops all three.
  std::vector<std::string> plans = {"1day:1 Day Pass:1:2.99", "1week:1 Week Pass:7:9.99",
                                    "1month:1 Month Pass:30:24.99"};
  app.add_option("--plan", plans,
                 "Plans offered, in display order, each ID:NAME:DAYS:PRICE (EUR); comma-separated in the environment")
      ->envname("QUILLORY_PLAN")
      ->delimiter(',');

  app.add_option("--log-level", cfg.logLevel, "Least level of the lines logged")
      ->envname("QUILLORY_LOG_LEVEL")
      ->check(CLI::IsMember(logLevelNames()));

  // Kept apart from cfg because empty means "not served"; it is split into host and port only when
  // something was given.
  std::string metricsListen;
  app.add_option("--metrics-listen", metricsListen,
                 "Address and port (HOST:PORT) that serves /metrics (and /healthz) on a thread of its own; without "
                 "it /metrics is not served")
      ->envname("QUILLORY_METRICS_LISTEN");

  // Operators' tasks: the same options and environment as the service, then one task and exit.
  // Options may come before or after the task's name.
  app.fallthrough();
  auto* users =
      app.add_subcommand("users", "Accounts: list them, grant or revoke a plan, reset a password, delete one");
  // Exactly one task per run, so the e-mail options below can share cfg.admin.email without one
  // overwriting another.
  users->require_subcommand(1);
  auto* usersList = users->add_subcommand("list", "Lists the accounts: id, e-mail, username, paid access, created");
  auto* usersGrant =
      users->add_subcommand("grant", "Gives an account a plan's days of access from now (no payment is taken)");
  usersGrant->add_option("email", cfg.admin.email, "The account's e-mail")->required();
  usersGrant->add_option("plan", cfg.admin.planId, "A plan's id, from --plan")->required();
  auto* usersRevoke = users->add_subcommand("revoke", "Ends an account's paid access");
  usersRevoke->add_option("email", cfg.admin.email, "The account's e-mail")->required();
  auto* usersReset = users->add_subcommand("reset-password",
                                           "Sets a new password, printed once, and ends every session of the account");
  usersReset->add_option("email", cfg.admin.email, "The account's e-mail")->required();
  usersReset->add_flag("--stdin", cfg.admin.passwordFromStdin,
                       "Read the new password from the first line of standard input");
  auto* usersDelete =
      users->add_subcommand("delete", "Deletes an account with its searches, papers, archives and sessions");
  usersDelete->add_option("email", cfg.admin.email, "The account's e-mail")->required();
  auto* migrate = app.add_subcommand("migrate", "Brings the database's schema up to date, then exits");
  auto* check = app.add_subcommand(
      "check", "Reads the settings, opens the database and tells each source's state; exits 1 on a problem");

  // Built from the registry, so a source added there is accepted by --sources and gets its own
  // options below. An empty `asked` is what means all; "all" is merely the word the help shows.
  std::vector<std::string> known, asked;
  for (const auto& info : sourceRegistry()) known.push_back(info.id);
  app.add_option("--sources", asked, fmt::format("Sources to ask, comma-separated, from {}", fmt::join(known, ",")))
      ->envname("QUILLORY_SOURCES")
      ->delimiter(',')
      ->check(CLI::IsMember(known))
      ->default_str("all");
  app.add_option("--contact-email", cfg.contactEmail,
                 "Contact address sent where a source asks who is calling: Crossref (mailto, its polite pool), PubMed "
                 "(email), Unpaywall (email; off without one)")
      ->envname("QUILLORY_CONTACT_EMAIL");

  // CLI11 writes through the references taken in this loop when it parses, so the map must outlive
  // app.parse. std::map keeps its elements in place while later sources are inserted.
  std::map<std::string, SourceOptions> sourceOptions;
  for (const auto& info : sourceRegistry()) {
    auto& ep = cfg.sources[info.id];
    auto& opts = sourceOptions[info.id];
    // Set before the option is added, so that the help shows it and it stays when no address is
    // given.
    ep.url = info.defaultUrl;
    const std::string upper = upperId(info.id);
    app.add_option("--" + info.id + "-url", ep.url, info.displayName + " base address")
        ->envname("QUILLORY_" + upper + "_URL");
    if (info.takesKey) {
      app.add_option("--" + info.id + "-key", ep.key,
                     fmt::format("{} API key ({}). Options show in /proc/PID/cmdline to every local user: give the key "
                                 "by the environment or --{}-key-file instead",
                                 info.displayName,
                                 info.needsKey ? "required: the source is off without one" : "optional", info.id))
          ->envname("QUILLORY_" + upper + "_KEY");
      app.add_option("--" + info.id + "-key-file", opts.keyFile, "File holding the " + info.displayName + " API key")
          ->envname("QUILLORY_" + upper + "_KEY_FILE");
    }
    // The range starts at 0, so the -1 in opts.intervalMs cannot be typed and keeps meaning "not
    // given". Without default_str the help would show that -1 instead of the source's terms.
    app.add_option("--" + info.id + "-interval", opts.intervalMs,
                   "Least milliseconds between the starts of two " + info.displayName +
                       " requests, over all searches (and all processes on one PostgreSQL database) (default: the "
                       "source's terms)")
        ->envname("QUILLORY_" + upper + "_INTERVAL")
        ->check(CLI::Range(0L, 600000L))
        ->default_str(defaultPacingText(info));
  }

  try {
    app.parse(argc, argv);
    // Only the tasks that do something are listed, so `users list` is found by its inner
    // subcommand. When none was named, cfg.command keeps its initial value.
    const std::pair<CLI::App*, Command> commands[] = {{usersList, Command::UsersList},
                                                      {usersGrant, Command::UsersGrant},
                                                      {usersRevoke, Command::UsersRevoke},
                                                      {usersReset, Command::UsersResetPassword},
                                                      {usersDelete, Command::UsersDelete},
                                                      {migrate, Command::Migrate},
                                                      {check, Command::Check}};
    for (const auto& [sub, command] : commands)
      if (sub->parsed()) cfg.command = command;
    parseHostPort("--listen", listen, cfg.host, cfg.port);
    if (!metricsListen.empty()) parseHostPort("--metrics-listen", metricsListen, cfg.metricsHost, cfg.metricsPort);
    // Appended in the order given, which is the order of display.
    for (const auto& p : plans) cfg.plans.push_back(parsePlan(p));
    // A run renews its lease every third of it from its own thread, whatever its sources do; the
    // lease must still outlast one source request, the longest a run goes without a database
    // write of its own, and leave the renewals a second apart at least.
    if (cfg.jobLeaseSeconds <= cfg.sourceTimeoutSeconds)
      throw CLI::ValidationError("--job-lease", "must be longer than --source-timeout");
    // With a source timeout of 1 a lease of 2 passes the check above, yet a third of it is less
    // than a second; 3 is the first that gives a whole one.
    if (cfg.jobLeaseSeconds < 3) throw CLI::ValidationError("--job-lease", "must be at least 3 seconds");
    // Worked out after parsing, since --searches-in-flight may stand anywhere on the line. 5
    // workers give 2; 1 worker gives 0 by integer division, which max raises to 1 so that the
    // user's searches can run at all.
    if (cfg.maxRunningPerUser == 0) cfg.maxRunningPerUser = std::max(1, cfg.workers / 2);
    if (cfg.signInBackoffMaxSeconds < cfg.signInBackoffSeconds)
      throw CLI::ValidationError("--sign-in-backoff-max", "must not be shorter than --sign-in-backoff");
    // Trimmed before anything asks whether it is empty: the sources' pacing and the need for a
    // contact address below both rest on that.
    cfg.contactEmail = trim(cfg.contactEmail);
    if (!cfg.contactEmail.empty() && !plausibleEmail(cfg.contactEmail))
      throw CLI::ValidationError("--contact-email", "expected one address such as name@example.org");
    bool anySearchSource = false;
    for (const auto& info : sourceRegistry()) {
      auto& ep = cfg.sources[info.id];
      const auto& opts = sourceOptions[info.id];
      const std::string option = "--" + info.id;
      while (!ep.url.empty() && ep.url.back() == '/') ep.url.pop_back();
      if (ep.url.rfind("http://", 0) != 0 && ep.url.rfind("https://", 0) != 0)
        throw CLI::ValidationError(option + "-url", "expected an http:// or https:// address");
      // A key of blanks counts as none after this, so it neither clashes with a key file nor turns
      // on a source that needs a key.
      ep.key = trim(ep.key);
      if (!opts.keyFile.empty()) {
        // Holds across command line and environment: a key from one and a file from the other
        // clash too, rather than one silently winning.
        if (!ep.key.empty())
          throw CLI::ValidationError(option + "-key-file", "give the key once: by " + option + "-key or by a file");
        ep.key = readKeyFile(option + "-key-file", opts.keyFile);
      }
      // The message names the option only: the value is a secret.
      if (!ep.key.empty() && !plausibleKey(ep.key))
        throw CLI::ValidationError(option + "-key", "a key is printable characters without spaces, at most 1024");
      // Comes after key and contact address are final, since the source's terms depend on both.
      ep.pacing = info.pacing(!ep.key.empty(), !cfg.contactEmail.empty());
      // Replaces the interval alone; the limit on concurrent requests stays as the terms say. 0
      // counts as given and removes the wait.
      if (opts.intervalMs >= 0) ep.pacing.intervalMs = opts.intervalMs;
      // The first reason that applies is the one kept, so a source left out by --sources is not
      // reported as lacking a key.
      ep.enabled = false;
      if (!asked.empty() && std::find(asked.begin(), asked.end(), info.id) == asked.end())
        ep.offReason = "not chosen by --sources";
      else if (info.needsKey && ep.key.empty())
        ep.offReason =
            fmt::format("needs an API key (QUILLORY_{}_KEY, {}-key-file or {}-key)", upperId(info.id), option, option);
      else if (info.needsContactEmail && cfg.contactEmail.empty())
        ep.offReason = "needs a contact address (--contact-email)";
      else ep.enabled = true;
      // A source without a `make` can be on and still not count here, so it alone does not satisfy
      // the check after the loop.
      if (ep.enabled && info.make) anySearchSource = true;
    }
    // Only serving needs a source; `check` reports the lack, the other tasks do not ask sources.
    cfg.noSearchSource = !anySearchSource;
    if (cfg.noSearchSource && cfg.command == Command::Serve)
      throw CLI::ValidationError("--sources", "no search source is on");
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help by an exception as well; exit prints the help or the error and returns
    // the matching code, 0 for help.
    exitCode = app.exit(e);
    return std::nullopt;
  } catch (const BadPort& e) {
    fmt::print(stderr, "{}: bad port in '{}'\n", e.option, e.text);
    // Fixed here because this exception does not pass through app.exit, which picks the code for
    // CLI11's own errors.
    exitCode = 2;
    return std::nullopt;
  }
  // Left until the options have passed, because defaultDatabasePath creates a folder: --help or a
  // refused option leaves the disk as it was.
  if (cfg.database.empty()) cfg.database = defaultDatabasePath();
  // Needs the settled database path, so the order of these two lines matters: an empty path would
  // give "." instead of the database's folder.
  if (cfg.stateDir.empty()) cfg.stateDir = defaultStateDir(cfg.database);
  return cfg;
}

}  // namespace quillory
