// The database behind the service: a SOCI connection pool over SQLite (a file) or PostgreSQL.
#pragma once
#include <soci/soci.h>

#include <memory>
#include <optional>
#include <string>

namespace quillory {

enum class Backend { Sqlite, Postgres };

class Database {
 public:
  // `target` is a SQLite file path or a postgresql:// URL. Runs the migrations.
  Database(const std::string& target, std::size_t poolSize);
  Backend backend() const { return backend_; }
  soci::connection_pool& pool() { return *pool_; }

 private:
  Backend backend_;
  std::size_t size_;
  std::unique_ptr<soci::connection_pool> pool_;
};

// A pooled connection for one piece of work. A connection the server dropped (a PostgreSQL
// restart, an idle time-out) is opened again here instead of failing every later request.
class Session : public soci::session {
 public:
  explicit Session(Database& db) : soci::session(db.pool()) {
    if (!is_connected()) reconnect();
  }
};

// A write transaction. On SQLite it takes the write lock at once (BEGIN IMMEDIATE), so two
// connections never deadlock upgrading a read lock; rolled back unless committed.
class WriteTransaction {
 public:
  WriteTransaction(soci::session& sql, Backend backend);
  ~WriteTransaction();
  void commit();

 private:
  soci::session& sql_;
  bool done_ = false;
};

// Holders that keep an optional value and its SOCI indicator alive while a statement runs.
template <typename T>
struct Nullable {
  T value{};
  soci::indicator ind = soci::i_null;
  Nullable() = default;
  explicit Nullable(const std::optional<T>& v) {
    if (v) {
      value = *v;
      ind = soci::i_ok;
    }
  }
  std::optional<T> get() const { return ind == soci::i_ok ? std::optional<T>(value) : std::nullopt; }
};

void applyMigrations(soci::session& sql, Backend backend);

// The database target as it may be shown in a log: every password in it masked.
std::string redactedConnection(const std::string& target);

}  // namespace quillory
