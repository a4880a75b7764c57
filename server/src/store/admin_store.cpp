/*
 * Administers accounts and reports on the database, with each call opening its own session. Calls
 * that change an account find it by email inside a write transaction, so the lookup and the
 * changes belong together. An unknown email returns an empty or false result before anything is
 * written or committed.
 */
#include "store/admin_store.hpp"

namespace quillory {

namespace {

std::optional<long long> accountId(soci::session& sql, const std::string& email) {
  long long id = 0;
  sql << "SELECT id FROM users WHERE email = :email", soci::use(email), soci::into(id);
  if (!sql.got_data()) return std::nullopt;
  return id;
}

// The query must take the user's id as its one parameter and yield a single number, as COUNT does
// even when no row matches.
long long count(soci::session& sql, const std::string& query, long long userId) {
  long long n = 0;
  sql << query, soci::use(userId), soci::into(n);
  return n;
}

}  // namespace

std::vector<AccountSummary> AdminStore::listAccounts() {
  Session sql(db_);
  std::vector<AccountSummary> out;
  // Each fetch overwrites this one record and hasSub, to which the columns are bound; push_back
  // stores a copy for each row.
  AccountSummary a;
  int hasSub = 0;
  soci::statement st =
      (sql.prepare << "SELECT id, email, username, has_subscription, access_until, created_at FROM users ORDER BY id",
       soci::into(a.id), soci::into(a.email), soci::into(a.username), soci::into(hasSub), soci::into(a.accessUntil),
       soci::into(a.createdAt));
  st.execute();
  while (st.fetch()) {
    a.hasSubscription = hasSub != 0;
    out.push_back(a);
  }
  return out;
}

// Returns nothing for an unknown email, otherwise whether the account also has a standing
// subscription. The new end replaces the old one and is not added to it, so an earlier date
// shortens the access.
std::optional<bool> AdminStore::grantUntil(const std::string& email, const std::string& accessUntil) {
  Session sql(db_);
  WriteTransaction tx(sql, db_.backend());
  auto id = accountId(sql, email);
  if (!id) return std::nullopt;
  // has_subscription is a standing subscription with no end: days granted beside it must not end it.
  sql << "UPDATE users SET access_until = :u WHERE id = :id", soci::use(accessUntil), soci::use(*id);
  int standing = 0;
  sql << "SELECT has_subscription FROM users WHERE id = :id", soci::use(*id), soci::into(standing);
  tx.commit();
  return standing != 0;
}

// Clears both the standing subscription and the dated access, as either would otherwise remain. An
// account that had neither still gives true: the result says whether the email was found.
bool AdminStore::revokeAccess(const std::string& email) {
  Session sql(db_);
  WriteTransaction tx(sql, db_.backend());
  auto id = accountId(sql, email);
  if (!id) return false;
  sql << "UPDATE users SET has_subscription = 0, access_until = NULL WHERE id = :id", soci::use(*id);
  tx.commit();
  return true;
}

// The hash is stored as given, so the caller must have hashed the password.
bool AdminStore::resetPassword(const std::string& email, const std::string& hash) {
  Session sql(db_);
  WriteTransaction tx(sql, db_.backend());
  auto id = accountId(sql, email);
  if (!id) return false;
  sql << "UPDATE users SET password_hash = :h WHERE id = :id", soci::use(hash), soci::use(*id);
  // Sessions are rows of their own and would outlast the new password; removing them in the same
  // transaction ends the old logins together with it.
  sql << "DELETE FROM sessions WHERE user_id = :id", soci::use(*id);
  tx.commit();
  return true;
}

std::optional<DeletedAccount> AdminStore::deleteAccount(const std::string& email) {
  Session sql(db_);
  WriteTransaction tx(sql, db_.backend());
  auto id = accountId(sql, email);
  if (!id) return std::nullopt;
  const long long user = *id;
  DeletedAccount d;
  // Counted before the deletes, which leave nothing to count. Papers and archives carry no user id
  // here and are reached through the account's searches.
  d.searches = count(sql, "SELECT COUNT(*) FROM searches WHERE user_id = :u", user);
  d.papers =
      count(sql, "SELECT COUNT(*) FROM papers WHERE search_id IN (SELECT id FROM searches WHERE user_id = :u)", user);
  d.archives =
      count(sql, "SELECT COUNT(*) FROM archives WHERE search_id IN (SELECT id FROM searches WHERE user_id = :u)", user);
  d.sessions = count(sql, "SELECT COUNT(*) FROM sessions WHERE user_id = :u", user);
  long long searchId = 0;
  soci::statement ids =
      (sql.prepare << "SELECT id FROM searches WHERE user_id = :u", soci::use(user), soci::into(searchId));
  ids.execute();
  while (ids.fetch()) d.searchIds.push_back(searchId);
  // Archives name their search without a foreign key, and cascades need SQLite's foreign_keys on
  // the connection: every table is cleared by hand, children first.
  sql << "DELETE FROM archives WHERE search_id IN (SELECT id FROM searches WHERE user_id = :u)", soci::use(user);
  sql << "DELETE FROM papers WHERE search_id IN (SELECT id FROM searches WHERE user_id = :u)", soci::use(user);
  sql << "DELETE FROM paper_authors WHERE search_id IN (SELECT id FROM searches WHERE user_id = :u)", soci::use(user);
  // The searches go after the three deletes above, which find their rows through them: with the
  // searches gone first, those subqueries would match nothing and the rows would stay behind.
  sql << "DELETE FROM searches WHERE user_id = :u", soci::use(user);
  // The triggers only count the searches down, leaving the account's rows at zero.
  sql << "DELETE FROM search_counts WHERE user_id = :u", soci::use(user);
  sql << "DELETE FROM search_turns WHERE user_id = :u", soci::use(user);
  sql << "DELETE FROM sessions WHERE user_id = :u", soci::use(user);
  sql << "DELETE FROM idempotency_keys WHERE user_id = :u", soci::use(user);
  // The user goes last, after the rows that name it by user_id.
  sql << "DELETE FROM users WHERE id = :u", soci::use(user);
  tx.commit();
  return d;
}

int AdminStore::schemaVersion() {
  Session sql(db_);
  int version = 0;
  // MAX over an empty table gives one row holding NULL, which the indicator catches; the version
  // is then 0.
  soci::indicator ind = soci::i_null;
  sql << "SELECT MAX(version) FROM schema_migrations", soci::into(version, ind);
  return ind == soci::i_ok ? version : 0;
}

// The session is opened inside the try, so a failure to connect also counts as no answer instead
// of reaching the caller.
bool AdminStore::answers() {
  try {
    Session sql(db_);
    int one = 0;
    sql << "SELECT 1", soci::into(one);
    return one == 1;
  } catch (const std::exception&) {
    return false;
  }
}

std::map<std::string, long long> AdminStore::searchesByStatus() {
  // GROUP BY gives no row for a status without searches, so these four start at zero: with 3
  // completed and 1 failed, pending and processing still appear as 0. Another status found in the
  // table is added beside them.
  std::map<std::string, long long> out{{"pending", 0}, {"processing", 0}, {"completed", 0}, {"failed", 0}};
  Session sql(db_);
  std::string status;
  long long n = 0;
  soci::statement st =
      (sql.prepare << "SELECT status, COUNT(*) FROM searches GROUP BY status", soci::into(status), soci::into(n));
  st.execute();
  while (st.fetch()) out[status] = n;
  return out;
}

}  // namespace quillory
