// The service's settings: command line options, each also readable from an environment variable.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sources/source.hpp"

namespace quillory {

struct PlanConfig {
  std::string id;
  std::string name;
  int days = 0;
  double price = 0.0;
};

struct SourceEndpoint {
  std::string url;
  std::string key;
  Pacing pacing;
  bool enabled = true;
  std::string offReason;  // why the source is not asked, when it is off
};

// What the program does: serve (the default), or one operator's task on the database, then exit.
enum class Command { Serve, UsersList, UsersGrant, UsersRevoke, UsersResetPassword, UsersDelete, Migrate, Check };

struct AdminArguments {
  std::string email;
  std::string planId;
  bool passwordFromStdin = false;
};

struct Config {
  Command command = Command::Serve;
  AdminArguments admin;
  std::string host = "127.0.0.1";
  std::uint16_t port = 5000;
  // The only address /metrics is served on; empty: nowhere.
  std::string metricsHost;
  std::uint16_t metricsPort = 0;
  std::string database;  // SQLite file path or postgresql:// URL
  // Files the service keeps for itself (archives): systemd's StateDirectory, else the SQLite file's
  // folder, else the user's data folder.
  std::string stateDir;
  // Searches this process works on at once. Each waits on its sources without holding a CPU, so
  // this is not tied to the number of cores.
  int workers = 16;
  // Searches of one user this process runs at once, so that one user's queue cannot take every
  // worker; 0 until parsed, then half of `workers` unless given.
  int maxRunningPerUser = 0;
  int httpThreads = 2;
  int freeSearchesPerDay = 100;
  // Alerts: completed searches re-run on a schedule of every_days days of alertDaySeconds each,
  // looked for every alertCheckSeconds; at most maxAlertsPerUser per user.
  int maxAlertsPerUser = 20;
  int alertDaySeconds = 86400;
  int alertCheckSeconds = 60;
  double referralCredit = 1.0;
  int tokenDays = 30;
  int sourceTimeoutSeconds = 30;
  // How long a source's answer is reused for the same request, by every process; 0: never.
  long sourceCacheSeconds = 86400;
  std::size_t sourceMaxBytes = 32u << 20;
  int jobLeaseSeconds = 300;
  // The longest the service waits on its database for one thing: a connection, a statement, a
  // busy SQLite file, a PostgreSQL server that stopped answering.
  int databaseTimeoutSeconds = 30;
  std::size_t maxConnections = 512;
  int readTimeoutSeconds = 10;
  std::size_t maxBodyBytes = 1u << 20;
  int idempotencyWaitSeconds = 10;
  // Password hashing (argon2id, ~64 MiB and tens of ms each) runs on its own threads, never on
  // the HTTP threads, with a bounded queue: past it, sign-in is answered 503 at once.
  // One: each hash maps and unmaps its memory, which stalls the other threads of the process, and
  // a second thread at once makes the list's slowest answers ten times as slow during a storm.
  int hashThreads = 1;
  int hashQueue = 32;
  // Sign-in and registration attempts per client address and minute (a token bucket of that size).
  int signInPerMinute = 60;
  // Failed sign-ins of one account before it waits; each further failure doubles the wait.
  int signInFreeFailures = 5;
  int signInBackoffSeconds = 1;
  int signInBackoffMaxSeconds = 900;
  // Sessions kept per user: signing in once more ends the oldest.
  int maxSessionsPerUser = 20;
  // How long a session checked against the database is trusted without asking it again: the
  // longest a session ended by another process is still accepted here. 0: every request asks.
  int sessionCacheMs = 1000;
  std::vector<PlanConfig> plans;
  // Sent to the sources that ask who is calling (Crossref's mailto, PubMed's email, Unpaywall).
  std::string contactEmail;
  std::map<std::string, SourceEndpoint> sources;  // by source id ("openalex", "arxiv"), every registered one
  // The least level of the lines the service logs (trace, debug, info, warn, error).
  std::string logLevel = "info";
  // No search source is on: the service refuses to start; `check` reports it.
  bool noSearchSource = false;
};

// What a request to the source needs from the configuration.
SourceSettings sourceSettings(const Config& config, const SourceInfo& source, const std::atomic<bool>* cancel);

// Parses argv; on --help or a bad option returns nothing and sets exitCode.
std::optional<Config> parseCommandLine(int argc, char** argv, int& exitCode);

// The default SQLite file in the user's data folder (created when missing).
std::string defaultDatabasePath();
// The state folder when none is given: $STATE_DIRECTORY (systemd), the folder of a SQLite
// `database`, or the user's data folder.
std::string defaultStateDir(const std::string& database);

}  // namespace quillory
