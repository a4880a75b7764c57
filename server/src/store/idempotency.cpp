#include "store/idempotency.hpp"

namespace quillory {

bool IdempotencyStore::claim(const IdempotencyScope& scope, const std::string& fingerprint, std::int64_t now,
                             std::int64_t expiresAt, std::int64_t leaseUntil) {
  Session sql(db_);
  long long n = now, expires = expiresAt, lease = leaseUntil;
  // SQLite and PostgreSQL both count a row changed by DO UPDATE as affected, and neither changes
  // anything when the WHERE of DO UPDATE fails.
  soci::statement st =
      (sql.prepare
           << "INSERT INTO idempotency_keys (user_id, route, key_id, fingerprint, status, answer, expires_at, "
              "lease_until) "
              "VALUES (:u, :r, :k, :f, 0, NULL, :e, :l) "
              "ON CONFLICT (user_id, route, key_id) DO UPDATE SET fingerprint = excluded.fingerprint, status = 0, "
              "answer = NULL, expires_at = excluded.expires_at, lease_until = excluded.lease_until "
              "WHERE idempotency_keys.expires_at <= :now1 OR (idempotency_keys.status = 0 AND "
              "idempotency_keys.lease_until <= :now2 AND idempotency_keys.fingerprint = excluded.fingerprint)",
       soci::use(scope.userId), soci::use(scope.route), soci::use(scope.keyId), soci::use(fingerprint),
       soci::use(expires), soci::use(lease), soci::use(n), soci::use(n));
  st.execute(true);
  return st.get_affected_rows() == 1;
}

std::optional<IdempotencyRow> IdempotencyStore::find(const IdempotencyScope& scope) {
  Session sql(db_);
  IdempotencyRow row;
  long long expires = 0, lease = 0;
  sql << "SELECT fingerprint, status, answer, expires_at, lease_until FROM idempotency_keys "
         "WHERE user_id = :u AND route = :r AND key_id = :k",
      soci::use(scope.userId), soci::use(scope.route), soci::use(scope.keyId), soci::into(row.fingerprint),
      soci::into(row.status), soci::into(row.answer), soci::into(expires), soci::into(lease);
  if (!sql.got_data()) return std::nullopt;
  row.expiresAt = expires;
  row.leaseUntil = lease;
  return row;
}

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

void IdempotencyStore::removeExpired(std::int64_t now) {
  Session sql(db_);
  long long n = now;
  sql << "DELETE FROM idempotency_keys WHERE expires_at <= :now", soci::use(n);
}

}  // namespace quillory
