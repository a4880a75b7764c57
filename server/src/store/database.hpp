// The database behind the service: a SOCI connection pool over SQLite (a file) or PostgreSQL.
#pragma once
#include <soci/soci.h>

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillory {

enum class Backend { Sqlite, Postgres };

// Which backend a database target names: a postgresql:// URL, or else a SQLite file path.
Backend backendOf(const std::string& target);

// The database's clock in whole seconds since 1970, as an SQL expression: leases and expiry are
// decided by the one clock that every process sharing the database reads.
const char* clockSql(Backend backend);

// Whether an exception came from the database (SOCI or the connection).
bool isDatabaseError(const std::exception& e);

class Database {
 public:
  // `target` is a SQLite file path or a postgresql:// URL. Runs the migrations. `timeoutSeconds`
  // bounds a connection attempt, a statement and the wait for a busy SQLite file; on PostgreSQL,
  // keepalives and the TCP user timeout give up on a silent server within it.
  Database(const std::string& target, std::size_t poolSize, int timeoutSeconds = 30);
  ~Database();
  Backend backend() const { return backend_; }
  // The database's clock as SQL (see clockSql).
  const char* now() const { return clockSql(backend_); }
  soci::connection_pool& pool() { return *pool_; }

  // A statement prepared once per pooled connection and run again with new values, for the
  // queries every page view makes. `Bound` holds a soci::statement and the variables bound to
  // it, and is made by Bound(sql, key); `key` tells apart the forms of one query.
  template <typename Bound>
  Bound& kept(soci::session& sql, const std::string& key) {
    std::lock_guard lock(keptMutex_);  // only to find it: a connection serves one thread at a time
    auto& slot = kept_[{sql.get_backend(), key}];
    if (!slot) slot = std::make_shared<Bound>(sql, key);
    return *std::static_pointer_cast<Bound>(slot);
  }
  // Opens a pooled connection again (the server dropped it), forgetting its statements.
  void reopen(soci::session& sql);
  // Cuts every PostgreSQL connection, so that a call waiting on a server that stopped answering
  // fails at once, and opens none again: for a stop that must not wait on the database.
  void interrupt();

 private:
  void forgetStatements(soci::details::session_backend* backend);
  // Keeps a descriptor of the connection's socket, by which interrupt() reaches it without
  // touching a connection another thread is using.
  void watchSocket(soci::session& sql);

  Backend backend_;
  std::size_t size_;
  std::unique_ptr<soci::connection_pool> pool_;
  std::mutex socketsMutex_;
  bool interrupted_ = false;
  std::map<soci::details::session_backend*, int> sockets_;
  // Declared after the pool, so the statements go before their connections.
  std::mutex keptMutex_;
  std::map<std::pair<soci::details::session_backend*, std::string>, std::shared_ptr<void>> kept_;
};

// A pooled connection for one piece of work. A connection the server dropped (a PostgreSQL
// restart, an idle time-out) is opened again here instead of failing every later request. Inside
// a ReadTransaction of the same database on this thread, it is that transaction's connection.
class Session {
 public:
  explicit Session(Database& db);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  operator soci::session&() { return *sql_; }
  template <typename T>
  auto operator<<(const T& t) {
    return (*sql_) << t;
  }
  bool got_data() const { return sql_->got_data(); }
  soci::details::session_backend* get_backend() { return sql_->get_backend(); }

 private:
  static soci::session& lease(Database& db, std::optional<soci::session>& own);

  std::optional<soci::session> own_;
  soci::session* sql_;

 public:
  soci::details::prepare_type& prepare;
};

// The reads of one request in one transaction, on one connection: every Session of `db` made on
// this thread meanwhile is this one's, so a signed-in page's session lookup and its rows come from
// one snapshot and one lease of the pool. Nothing may be written inside it (PostgreSQL refuses;
// a WriteTransaction refuses on both). Nested ones are the outer one.
class ReadTransaction {
 public:
  explicit ReadTransaction(Database& db);
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  Database* db_ = nullptr;  // null when an outer one holds the transaction
  std::optional<soci::session> sql_;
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

void applyMigrations(soci::session& sql, Backend backend);

// The database target as it may be shown in a log: every password in it masked.
std::string redactedConnection(const std::string& target);

// Whether an error is the database refusing a row whose unique key another row has: a race
// between two requests that each checked first, found nothing and inserted.
bool isUniqueViolation(const std::exception& e);

// An error as a log or a terminal may show it. SOCI's text names the statement with every value
// bound to it (e-mails, password hashes, whole source answers), and PostgreSQL adds lines that
// quote a row's values: of a database error only the database's own first line is kept, with its
// SQLSTATE, and without the value a data error quotes. Other errors keep their text.
std::string loggableError(const std::exception& e);

}  // namespace quillory

namespace soci {

// A std::optional column or parameter: empty is SQL NULL, both ways (the mapping SOCI gives
// boost::optional, for the standard type).
template <typename T>
struct type_conversion<std::optional<T>> {
  using base_type = typename type_conversion<T>::base_type;

  static void from_base(const base_type& in, indicator ind, std::optional<T>& out) {
    if (ind == i_null) {
      out.reset();
      return;
    }
    // Into the value already there: a text read again keeps its room instead of a new one.
    if (!out) out.emplace();
    type_conversion<T>::from_base(in, ind, *out);
  }

  static void to_base(const std::optional<T>& in, base_type& out, indicator& ind) {
    if (in) type_conversion<T>::to_base(*in, out, ind);
    else ind = i_null;
  }
};

}  // namespace soci
