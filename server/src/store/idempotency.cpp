/*
 * Runs the life of an idempotency key as single SQL statements on one table, so the database
 * itself settles races. A request calls claim() first; the winner acts and then calls complete()
 * or release(), while a loser can turn to find() for the row that stands. Status 0 means
 * unanswered, and both closing calls touch only such a row.
 */
#include "store/idempotency.hpp"

namespace quillory {

// With the clock at 1000, keepSeconds 600 and leaseSeconds 60, the row expires at 1600 and its
// lease ends at 1060. A second claim with the same fingerprint fails at 1059 and succeeds at 1060;
// with another fingerprint it fails until 1600.
bool IdempotencyStore::claim(const IdempotencyScope& scope, const std::string& fingerprint, int keepSeconds,
                             int leaseSeconds) {
  Session sql(db_);
  const std::string now = db_.now();
  // SQLite and PostgreSQL both count a row changed by DO UPDATE as affected, and neither changes
  // anything when the WHERE of DO UPDATE fails.
  soci::statement st =
      (sql.prepare << "INSERT INTO idempotency_keys (user_id, route, key_id, fingerprint, status, answer, expires_at, "
                      "lease_until) VALUES (:u, :r, :k, :f, 0, NULL, " +
                          now + " + :e, " + now +
                          " + :l) "
                          "ON CONFLICT (user_id, route, key_id) DO UPDATE SET fingerprint = excluded.fingerprint, "
                          "status = 0, answer = NULL, expires_at = excluded.expires_at, lease_until = "
                          "excluded.lease_until WHERE idempotency_keys.expires_at <= " +
                          now + " OR (idempotency_keys.status = 0 AND idempotency_keys.lease_until <= " + now +
                          " AND idempotency_keys.fingerprint = excluded.fingerprint)",
       soci::use(scope.userId), soci::use(scope.route), soci::use(scope.keyId), soci::use(fingerprint),
       soci::use(keepSeconds), soci::use(leaseSeconds));
  st.execute(true);
  return st.get_affected_rows() == 1;
}

std::optional<IdempotencyRow> IdempotencyStore::find(const IdempotencyScope& scope) {
  Session sql(db_);
  IdempotencyRow row;
  sql << "SELECT fingerprint, status, answer FROM idempotency_keys "
         "WHERE user_id = :u AND route = :r AND key_id = :k AND expires_at > " +
             std::string(db_.now()),
      soci::use(scope.userId), soci::use(scope.route), soci::use(scope.keyId), soci::into(row.fingerprint),
      soci::into(row.status), soci::into(row.answer);
  if (!sql.got_data()) return std::nullopt;
  return row;
}

// The status must not be 0, or the row would still count as unanswered. A later call changes
// nothing, so the first answer stands.
void IdempotencyStore::complete(const IdempotencyScope& scope, int status, const std::string& answer) {
  Session sql(db_);
  sql << "UPDATE idempotency_keys SET status = :s, answer = :a WHERE user_id = :u AND route = :r AND key_id = :k AND "
         "status = 0",
      soci::use(status), soci::use(answer), soci::use(scope.userId), soci::use(scope.route), soci::use(scope.keyId);
}

void IdempotencyStore::release(const IdempotencyScope& scope) {
  Session sql(db_);
  sql << "DELETE FROM idempotency_keys WHERE user_id = :u AND route = :r AND key_id = :k AND status = 0",
      soci::use(scope.userId), soci::use(scope.route), soci::use(scope.keyId);
}

// Uses the same bound as claim(), so a row removed here is one find() already hides.
void IdempotencyStore::removeExpired() {
  Session sql(db_);
  sql << "DELETE FROM idempotency_keys WHERE expires_at <= " + std::string(db_.now());
}

}  // namespace quillory
