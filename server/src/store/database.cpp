#include "store/database.hpp"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

namespace quillory {

Database::Database(const std::string& target, std::size_t poolSize)
    : backend_(target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0 ? Backend::Postgres : Backend::Sqlite),
      size_(poolSize),
      pool_(std::make_unique<soci::connection_pool>(poolSize)) {
  for (std::size_t i = 0; i < size_; ++i) {
    soci::session& s = pool_->at(i);
    if (backend_ == Backend::Postgres) {
      s.open(soci::postgresql, target);
    } else {
      // SOCI's connection string treats spaces as separators; quote the path.
      s.open(soci::sqlite3, "db=\"" + target + "\" timeout=30");
      s << "PRAGMA journal_mode=WAL";
      s << "PRAGMA synchronous=NORMAL";
      s << "PRAGMA foreign_keys=ON";
    }
  }
  soci::session sql(*pool_);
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
