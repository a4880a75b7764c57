#include "store/database.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace quillory {

namespace {

// SOCI mangles postgresql:// URLs; libpq parses them, and SOCI takes its keyword form.
// Without time-outs libpq waits for ever on a server that stopped answering: every setting the URL
// leaves out gets one within `timeoutSeconds` (connecting, each statement, keepalives, unanswered
// sends).
std::string postgresKeywords(const std::string& url, int timeoutSeconds) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (!options) {
    // libpq's reason quotes the text it could not read, which may be the password.
    PQfreemem(error);
    throw std::runtime_error("bad --database URL " + redactedConnection(url) + ": libpq cannot read it");
  }
  std::vector<std::pair<std::string, std::string>> given;
  for (auto* o = options; o->keyword; ++o)
    if (o->val && *o->val) given.emplace_back(o->keyword, o->val);
  PQconninfoFree(options);
  auto find = [&](const std::string& keyword) {
    return std::find_if(given.begin(), given.end(), [&](const auto& kv) { return kv.first == keyword; });
  };
  auto otherwise = [&](const std::string& keyword, const std::string& value) {
    if (find(keyword) == given.end()) given.emplace_back(keyword, value);
  };
  const int t = timeoutSeconds;
  otherwise("connect_timeout", std::to_string(t));
  otherwise("keepalives", "1");
  otherwise("keepalives_idle", std::to_string(std::max(1, t / 3)));
  otherwise("keepalives_interval", std::to_string(std::max(1, t / 6)));
  otherwise("keepalives_count", "3");
  otherwise("tcp_user_timeout", std::to_string(t * 1000));
  // Server settings ride in `options`; one the URL sets there itself wins.
  auto opts = find("options");
  if (opts == given.end()) given.emplace_back("options", fmt::format("-c statement_timeout={}s", t));
  else if (opts->second.find("statement_timeout") == std::string::npos)
    opts->second += fmt::format(" -c statement_timeout={}s", t);

  std::vector<std::string> pairs;
  for (const auto& [keyword, raw] : given) {
    std::string value;
    for (char c : raw) {
      if (c == '\\' || c == '\'') value.push_back('\\');
      value.push_back(c);
    }
    pairs.push_back(fmt::format("{}='{}'", keyword, value));
  }
  return fmt::format("{}", fmt::join(pairs, " "));
}

// Keyword=value pairs (libpq's other form), with every password value masked.
std::string maskKeywordPasswords(const std::string& text) {
  static const std::regex password(R"((password\s*=\s*)('(?:[^'\\]|\\.)*'?|\S*))", std::regex::icase);
  return std::regex_replace(text, password, "$1***");
}

// The file and its -wal and -shm (which SQLite creates with the file's mode) hold password
// hashes and session digests: the owner's alone, and so is a folder made for them.
void prepareSqliteFile(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path file(path);
  std::vector<fs::path> made;
  for (auto dir = file.parent_path(); !dir.empty() && !fs::exists(dir); dir = dir.parent_path()) made.push_back(dir);
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    fs::create_directory(*it);
    fs::permissions(*it, fs::perms::owner_all, fs::perm_options::replace);
  }
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;  // SQLite reports why
  struct stat st {};
  // A file made readable to others by an earlier version or by hand is closed to them now.
  if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) {
    ::fchmod(fd, st.st_mode & 0700);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) ::chmod((path + suffix).c_str(), st.st_mode & 0700);
  }
  ::close(fd);
}

}  // namespace

std::string redactedConnection(const std::string& target) {
  if (target.rfind("postgresql://", 0) != 0 && target.rfind("postgres://", 0) != 0) return maskKeywordPasswords(target);
  // Shown from what libpq reads, minus the password: it finds one wherever the URL hides it
  // (user:password@, ?password=, percent-encoded), and none of it is repeated here.
  PQconninfoOption* options = PQconninfoParse(target.c_str(), nullptr);
  if (!options) return "postgresql://(unreadable)";
  std::string user, host, port, dbname, extra;
  bool hasPassword = false;
  for (auto* o = options; o->keyword; ++o) {
    if (!o->val || !*o->val) continue;
    std::string k = o->keyword, v = o->val;
    if (k == "user") user = v;
    else if (k == "host" || k == "hostaddr") host = host.empty() ? v : host;
    else if (k == "port") port = v;
    else if (k == "dbname") dbname = v;
    else if (k == "password") hasPassword = true;
    else if (k == "sslmode" || k == "application_name" || k == "connect_timeout" || k == "target_session_attrs")
      extra += (extra.empty() ? "?" : "&") + k + "=" + v;
  }
  PQconninfoFree(options);
  std::string out = "postgresql://";
  if (!user.empty() || hasPassword) out += user + (hasPassword ? ":***" : "") + "@";
  out += host + (port.empty() ? "" : ":" + port) + "/" + dbname + extra;
  return maskKeywordPasswords(out);
}

// Each pooled SQLite connection is used by one thread at a time, so SQLite's own per-connection
// mutexes and its global memory statistics (a lock around every allocation) only cost time.
static void configureSqliteOnce() {
  static const bool done = [] {
    sqlite_api::sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    sqlite_api::sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)done;
}

bool isUniqueViolation(const std::exception& e) {
  if (const auto* pg = dynamic_cast<const soci::postgresql_soci_error*>(&e)) return pg->sqlstate() == "23505";
  if (const auto* lite = dynamic_cast<const soci::sqlite3_soci_error*>(&e))
    return (lite->result() & 0xff) == SQLITE_CONSTRAINT &&
           lite->get_error_message().find("UNIQUE constraint failed") != std::string::npos;
  return false;
}

std::string loggableError(const std::exception& e) {
  const auto* error = dynamic_cast<const soci::soci_error*>(&e);
  if (!error) return e.what();
  // The message without SOCI's context (the statement and its values), first line only: the
  // DETAIL and CONTEXT lines of PostgreSQL quote the row.
  auto message = error->get_error_message();
  message = message.substr(0, message.find('\n'));
  while (!message.empty() && (message.back() == ' ' || message.back() == '\r')) message.pop_back();
  const auto* pg = dynamic_cast<const soci::postgresql_soci_error*>(&e);
  if (!pg) return "database error: " + message;
  const auto state = pg->sqlstate();
  // A data exception (class 22) quotes the value it refused after a colon: "invalid input
  // syntax for type integer: \"...\"".
  if (state.rfind("22", 0) == 0) {
    const auto severity = message.find("ERROR:");
    const auto from = severity == std::string::npos ? 0 : severity + 6;
    if (auto colon = message.find(": ", from); colon != std::string::npos) message.resize(colon);
  }
  return fmt::format("database error {}: {}", state, message);
}

Backend backendOf(const std::string& target) {
  return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0 ? Backend::Postgres
                                                                                      : Backend::Sqlite;
}

Database::Database(const std::string& target, std::size_t poolSize, int timeoutSeconds)
    : backend_(backendOf(target)), size_(poolSize), pool_(std::make_unique<soci::connection_pool>(poolSize)) {
  if (backend_ == Backend::Sqlite) {
    configureSqliteOnce();
    prepareSqliteFile(target);
  }
  const auto postgresTarget = backend_ == Backend::Postgres ? postgresKeywords(target, timeoutSeconds) : "";
  for (std::size_t i = 0; i < size_; ++i) {
    soci::session& s = pool_->at(i);
    if (backend_ == Backend::Postgres) {
      s.open(soci::postgresql, postgresTarget);
      watchSocket(s);
    } else {
      // SOCI's connection string treats spaces as separators; quote the path.
      s.open(soci::sqlite3, fmt::format("db=\"{}\" timeout={}", target, timeoutSeconds));
      s << "PRAGMA journal_mode=WAL";
      s << "PRAGMA synchronous=NORMAL";
      s << "PRAGMA foreign_keys=ON";
    }
  }
  Session sql(*this);
  applyMigrations(sql, backend_);
}

Database::~Database() {
  std::lock_guard lock(socketsMutex_);
  for (const auto& entry : sockets_) ::close(entry.second);
  sockets_.clear();
}

void Database::forgetStatements(soci::details::session_backend* backend) {
  std::lock_guard lock(keptMutex_);
  for (auto it = kept_.begin(); it != kept_.end();) it = it->first.first == backend ? kept_.erase(it) : std::next(it);
}

void Database::watchSocket(soci::session& sql) {
  if (backend_ != Backend::Postgres) return;
  auto* backend = sql.get_backend();
  // Every connection of a PostgreSQL database is PostgreSQL's (SOCI exports no type information
  // for its backends to check it by).
  auto* pg = static_cast<soci::postgresql_session_backend*>(backend);
  if (!pg || !pg->conn_) return;
  // A descriptor of our own for the same socket: it stays valid whatever libpq does with its own,
  // so a shutdown through it never reaches a descriptor number reused by something else.
  int fd = PQsocket(pg->conn_) >= 0 ? ::fcntl(PQsocket(pg->conn_), F_DUPFD_CLOEXEC, 0) : -1;
  std::lock_guard lock(socketsMutex_);
  if (fd < 0) return;
  if (interrupted_) ::shutdown(fd, SHUT_RDWR);
  if (auto it = sockets_.find(backend); it != sockets_.end()) ::close(it->second);
  sockets_[backend] = fd;
}

void Database::reopen(soci::session& sql) {
  {
    std::lock_guard lock(socketsMutex_);
    if (interrupted_) throw soci::soci_error("the database connections were cut at stop");
    if (auto it = sockets_.find(sql.get_backend()); it != sockets_.end()) {
      ::close(it->second);
      sockets_.erase(it);
    }
  }
  forgetStatements(sql.get_backend());
  sql.reconnect();
  watchSocket(sql);
}

void Database::interrupt() {
  std::lock_guard lock(socketsMutex_);
  interrupted_ = true;
  // The socket stays open (libpq owns it): a call waiting on it reads its end and fails.
  for (const auto& entry : sockets_) ::shutdown(entry.second, SHUT_RDWR);
}

const char* clockSql(Backend backend) {
  return backend == Backend::Postgres ? "CAST(FLOOR(EXTRACT(EPOCH FROM CURRENT_TIMESTAMP)) AS BIGINT)"
                                      : "CAST(strftime('%s', 'now') AS INTEGER)";
}

bool isDatabaseError(const std::exception& e) { return dynamic_cast<const soci::soci_error*>(&e) != nullptr; }

namespace {

// The read transaction open on this thread, if any: its database and its connection.
struct OpenRead {
  Database* db = nullptr;
  soci::session* sql = nullptr;
};
thread_local OpenRead openRead;

// BEGIN and its end, prepared once per connection: they run with every signed-in page.
struct Plain {
  soci::statement st;
  Plain(soci::session& sql, const std::string& text) : st((sql.prepare << text)) {}
};

}  // namespace

soci::session& Session::lease(Database& db, std::optional<soci::session>& own) {
  if (openRead.db == &db) return *openRead.sql;
  own.emplace(db.pool());
  if (!own->is_connected()) db.reopen(*own);
  return *own;
}

Session::Session(Database& db) : sql_(&lease(db, own_)), prepare(sql_->prepare) {}

ReadTransaction::ReadTransaction(Database& db) {
  if (openRead.db) return;
  sql_.emplace(db.pool());
  if (!sql_->is_connected()) db.reopen(*sql_);
  db.kept<Plain>(*sql_, db.backend() == Backend::Postgres ? "BEGIN READ ONLY" : "BEGIN").st.execute(true);
  db_ = &db;
  openRead = {&db, &*sql_};
}

ReadTransaction::~ReadTransaction() {
  if (!db_) return;
  openRead = {};
  // Only reads happened. On PostgreSQL a COMMIT after a failed statement rolls back, as asked.
  try {
    db_->kept<Plain>(*sql_, "COMMIT").st.execute(true);
  } catch (const std::exception&) {
    // A connection that broke meanwhile is opened again by its next user.
  }
}

WriteTransaction::WriteTransaction(soci::session& sql, Backend backend) : sql_(sql) {
  // A programming error, found by the tests: a read route that writes.
  if (openRead.sql == &sql) throw std::logic_error("a write inside a read transaction");
  sql_ << (backend == Backend::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
}

WriteTransaction::~WriteTransaction() {
  if (!done_) {
    try {
      sql_ << "ROLLBACK";
    } catch (...) {
    }
  }
}

void WriteTransaction::commit() {
  sql_ << "COMMIT";
  done_ = true;
}

}  // namespace quillory
