#include "store/database.hpp"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <libpq-fe.h>

#include <stdexcept>

namespace quillory {

namespace {

// SOCI mangles postgresql:// URLs; libpq parses them, and SOCI takes its keyword form.
std::string postgresKeywords(const std::string& url) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (!options) {
    std::string why = error ? error : "unreadable connection string";
    PQfreemem(error);
    throw std::runtime_error("bad --database URL: " + why);
  }
  std::string out;
  for (auto* o = options; o->keyword; ++o) {
    if (!o->val || !*o->val) continue;
    std::string value;
    for (const char* c = o->val; *c; ++c) {
      if (*c == '\\' || *c == '\'') value.push_back('\\');
      value.push_back(*c);
    }
    out += std::string(out.empty() ? "" : " ") + o->keyword + "='" + value + "'";
  }
  PQconninfoFree(options);
  return out;
}

}  // namespace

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

Database::Database(const std::string& target, std::size_t poolSize)
    : backend_(target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0 ? Backend::Postgres : Backend::Sqlite),
      size_(poolSize),
      pool_(std::make_unique<soci::connection_pool>(poolSize)) {
  if (backend_ == Backend::Sqlite) configureSqliteOnce();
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
