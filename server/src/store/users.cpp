/*
 * Reads and writes user accounts and their sign-in sessions through SOCI, each method taking its
 * own database session. Account creation runs as one write transaction and turns a lost race into
 * an outcome the caller can tell apart. Limits on free searches and on sessions are enforced in
 * SQL, so they hold across concurrent requests. Session lookups reuse a prepared statement kept
 * with the connection, while the other statements are built per call.
 */
#include "store/users.hpp"

#include <chrono>

#include "util/time.hpp"

namespace quillory {

namespace {

// The trailing space matters, since the condition is appended directly. The column order must
// match the soci::into list in fetchUser, which binds by position.
const char* kUserColumns =
    "SELECT id, email, password_hash, username, is_admin, is_active, created_at, access_until, has_subscription, "
    "free_used, free_day, preferred_language, referral_code, referral_credits, is_public, institution_id FROM users ";

// `where` becomes part of the SQL text, so it must be fixed text with a single placeholder; the
// value itself travels through `key`.
template <typename Key>
std::optional<UserRow> fetchUser(soci::session& sql, const std::string& where, const Key& key) {
  UserRow u;
  // The flags are read as integers, then turned into the row's booleans once the fetch has filled
  // them.
  int isAdmin = 0, isActive = 1, hasSub = 0, isPublic = 0;
  soci::statement st =
      (sql.prepare << std::string(kUserColumns) + where, soci::into(u.id), soci::into(u.email),
       soci::into(u.passwordHash), soci::into(u.username), soci::into(isAdmin), soci::into(isActive),
       soci::into(u.createdAt), soci::into(u.accessUntil), soci::into(hasSub), soci::into(u.freeUsed),
       soci::into(u.freeDay), soci::into(u.preferredLanguage), soci::into(u.referralCode),
       soci::into(u.referralCredits), soci::into(isPublic), soci::into(u.institutionId), soci::use(key));
  if (!st.execute(true)) return std::nullopt;
  u.isAdmin = isAdmin != 0;
  u.isActive = isActive != 0;
  u.hasSubscription = hasSub != 0;
  u.isPublic = isPublic != 0;
  return u;
}

}  // namespace

std::optional<UserRow> UserStore::byId(long long id) {
  Session sql(db_);
  return fetchUser(sql, "WHERE id = :id", id);
}

std::optional<UserRow> UserStore::byEmail(const std::string& email) {
  Session sql(db_);
  return fetchUser(sql, "WHERE email = :email", email);
}

// Tries the insert first and looks for the cause only after a unique violation; other errors pass
// through. A violation with no row for the e-mail is reported as a code clash.
CreateUserOutcome UserStore::create(UserRow& u, const std::optional<std::string>& referralCode, double credit) {
  try {
    return insert(u, referralCode, credit);
  } catch (const std::exception& e) {
    if (!isUniqueViolation(e)) throw;
  }
  // Another registration took the e-mail or the referral code between the look and the insert
  // (two at once on PostgreSQL): the one to tell apart now that it is committed.
  Session sql(db_);
  long long existing = 0;
  sql << "SELECT id FROM users WHERE email = :email", soci::use(u.email), soci::into(existing);
  return sql.got_data() ? CreateUserOutcome::EmailTaken : CreateUserOutcome::CodeClash;
}

CreateUserOutcome UserStore::insert(UserRow& u, const std::optional<std::string>& referralCode, double credit) {
  Session sql(db_);
  // Lookups, referral credit and new row share this transaction, so an insert that fails on a
  // unique column does not leave the referrer credited.
  WriteTransaction tx(sql, db_.backend());
  long long existing = 0;
  if (sql << "SELECT id FROM users WHERE email = :email", soci::use(u.email), soci::into(existing); sql.got_data())
    return CreateUserOutcome::EmailTaken;
  if (sql << "SELECT id FROM users WHERE referral_code = :code", soci::use(u.referralCode), soci::into(existing);
      sql.got_data())
    return CreateUserOutcome::CodeClash;
  // An unknown code ends the registration before anything is written; no code at all skips this
  // step.
  if (referralCode) {
    long long owner = 0;
    sql << "SELECT id FROM users WHERE referral_code = :code", soci::use(*referralCode), soci::into(owner);
    if (!sql.got_data()) return CreateUserOutcome::UnknownReferral;
    sql << "UPDATE users SET referral_credits = referral_credits + :credit WHERE id = :id", soci::use(credit),
        soci::use(owner);
  }
  sql << "INSERT INTO users (email, password_hash, username, created_at, preferred_language, referral_code) "
         "VALUES (:email, :hash, :username, :created, :lang, :code) RETURNING id",
      soci::use(u.email), soci::use(u.passwordHash), soci::use(u.username), soci::use(u.createdAt),
      soci::use(u.preferredLanguage), soci::use(u.referralCode), soci::into(u.id);
  tx.commit();
  return CreateUserOutcome::Created;
}

// An absent value leaves its column as it is.
void UserStore::updateProfile(long long id, const std::optional<std::string>& username,
                              const std::optional<std::string>& language) {
  Session sql(db_);
  WriteTransaction tx(sql, db_.backend());
  if (username) sql << "UPDATE users SET username = :u WHERE id = :id", soci::use(*username), soci::use(id);
  if (language) sql << "UPDATE users SET preferred_language = :l WHERE id = :id", soci::use(*language), soci::use(id);
  tx.commit();
}

// The new hash and the end of the user's other sessions commit together. If `keepTokenHash`
// matches none of the user's sessions, all of them go.
void UserStore::changePassword(long long id, const std::string& hash, const std::string& keepTokenHash) {
  Session sql(db_);
  WriteTransaction tx(sql, db_.backend());
  sql << "UPDATE users SET password_hash = :h WHERE id = :id", soci::use(hash), soci::use(id);
  sql << "DELETE FROM sessions WHERE user_id = :id AND token_hash <> :keep", soci::use(id), soci::use(keepTokenHash);
  tx.commit();
}

// The assignments and the condition both see the row's old values. With a limit of 3, a count of 2
// on the same day becomes 3 and gives true; the next call matches no row and gives false. A
// different day restarts the count at 1, which is why the limit is also tested against 0 by
// itself.
bool UserStore::takeFreeSearch(long long id, const std::string& day, int limit) {
  Session sql(db_);
  // One statement, so concurrent requests cannot both take the last search.
  soci::statement st =
      (sql.prepare << "UPDATE users SET free_used = CASE WHEN free_day = :d1 THEN free_used + 1 ELSE 1 END, "
                      "free_day = :d2 WHERE id = :id AND (free_day <> :d3 OR free_used < :lim) AND :lim2 > 0",
       soci::use(day), soci::use(day), soci::use(id), soci::use(day), soci::use(limit), soci::use(limit));
  st.execute(true);
  return st.get_affected_rows() == 1;
}

long long UserStore::addSession(const std::string& tokenHash, long long userId, std::int64_t expiresAt,
                                int maxPerUser) {
  Session sql(db_);
  long long expires = expiresAt;
  long long now = nowSeconds();
  auto created = isoNow();
  long long started =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // Leaves room for the session about to be inserted: with a maximum of 5, the 4 newest stay.
  int keep = maxPerUser - 1;
  WriteTransaction tx(sql, db_.backend());
  // The user's newest sessions stay, the new one among them whatever its peers' times.
  soci::statement pushedOut =
      (sql.prepare << "DELETE FROM sessions WHERE user_id = :u AND (expires_at < :now OR token_hash NOT IN "
                      "(SELECT token_hash FROM sessions WHERE user_id = :u2 ORDER BY started_us DESC LIMIT :keep))",
       soci::use(userId), soci::use(now), soci::use(userId), soci::use(keep));
  pushedOut.execute(true);
  // Counts this user's ended sessions, expired ones included, but not those the general prune
  // below deletes.
  const long long ended = pushedOut.get_affected_rows();
  sql << "INSERT INTO sessions (token_hash, user_id, created_at, expires_at, started_us) VALUES (:h, :u, :c, :e, :s)",
      soci::use(tokenHash), soci::use(userId), soci::use(created), soci::use(expires), soci::use(started);
  // Expired sessions of all users are pruned at most once per 60 seconds per store: of several
  // threads that find it due, only the one whose exchange succeeds runs the delete.
  auto due = nextPrune_.load();
  if (now >= due && nextPrune_.compare_exchange_strong(due, now + 60))
    sql << "DELETE FROM sessions WHERE expires_at < :now", soci::use(now);
  tx.commit();
  return ended;
}

namespace {

// Every signed-in request whose session is not in the cache asks this: prepared once per
// connection.
struct SessionLookup {
  // The statement is bound to these members by reference, so a caller sets them before executing
  // and the object must not move. They are declared before `st` so that they exist when it binds
  // them and outlive it.
  std::string hash;
  long long now = 0;
  long long userId = 0, expiresAt = 0;
  soci::statement st;
  SessionLookup(soci::session& sql, const std::string&)
      : st((sql.prepare << "SELECT s.user_id, s.expires_at FROM sessions s JOIN users u ON u.id = s.user_id "
                           "WHERE s.token_hash = :h AND s.expires_at > :now AND u.is_active = 1",
            soci::use(hash), soci::use(now), soci::into(userId), soci::into(expiresAt))) {}
};

}  // namespace

// A session counts as live only while its expiry is strictly later than `now` and its user is
// active; otherwise it reads as missing, though its row may still exist.
std::optional<UserStore::LiveSession> UserStore::sessionFor(const std::string& tokenHash, std::int64_t now) {
  Session sql(db_);
  auto& q = db_.kept<SessionLookup>(sql, "session");
  q.hash = tokenHash;
  q.now = now;
  bool found = q.st.execute(true);
  // Copied before the loop below, because further fetches write to the same bound members.
  const LiveSession live{q.userId, q.expiresAt};
  // Stepped to its end, the statement ends its read transaction: one left open would hold an old
  // snapshot of SQLite's database on this connection, and a later write on it would fail as busy.
  while (q.st.fetch()) {
  }
  // Without a match the copied values may be left over from an earlier lookup on this connection,
  // so they must not be returned.
  if (!found) return std::nullopt;
  return live;
}

}  // namespace quillory
