#include "store/database.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <stdexcept>
#include <vector>

namespace quillory {

namespace {

// SOCI mangles postgresql:// URLs; libpq parses them, and SOCI takes its keyword form.
std::string postgresKeywords(const std::string& url) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (!options) {
    // libpq's reason quotes the text it could not read, which may be the password.
    PQfreemem(error);
    throw std::runtime_error("bad --database URL " + redactedConnection(url) + ": libpq cannot read it");
  }
  std::vector<std::string> pairs;
  for (auto* o = options; o->keyword; ++o) {
    if (!o->val || !*o->val) continue;
    std::string value;
    for (const char* c = o->val; *c; ++c) {
      if (*c == '\\' || *c == '\'') value.push_back('\\');
      value.push_back(*c);
    }
    pairs.push_back(fmt::format("{}='{}'", o->keyword, value));
  }
  PQconninfoFree(options);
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

Database::Database(const std::string& target, std::size_t poolSize)
    : backend_(backendOf(target)), size_(poolSize), pool_(std::make_unique<soci::connection_pool>(poolSize)) {
  if (backend_ == Backend::Sqlite) {
    configureSqliteOnce();
    prepareSqliteFile(target);
  }
  for (std::size_t i = 0; i < size_; ++i) {
    soci::session& s = pool_->at(i);
    if (backend_ == Backend::Postgres) {
      s.open(soci::postgresql, postgresKeywords(target));
    } else {
      // SOCI's connection string treats spaces as separators; quote the path.
      s.open(soci::sqlite3, "db=\"" + target + "\" timeout=30");
      s << "PRAGMA journal_mode=WAL";
      s << "PRAGMA synchronous=NORMAL";
      s << "PRAGMA foreign_keys=ON";
    }
  }
  Session sql(*this);
  applyMigrations(sql, backend_);
}

void Database::forgetStatements(soci::details::session_backend* backend) {
  std::lock_guard lock(keptMutex_);
  for (auto it = kept_.begin(); it != kept_.end();) it = it->first.first == backend ? kept_.erase(it) : std::next(it);
}

WriteTransaction::WriteTransaction(soci::session& sql, Backend backend) : sql_(sql) {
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
