/*
 * Moves a completed search through the states idle, queued and running, all held in its own row,
 * so that processes coordinate through the database alone. requestRefresh queues a row, claim
 * takes a queued, lapsed or due one, and the worker then calls renew until finish returns it to
 * idle or release to queued. The claim number handed out goes with each of those writes; false
 * means it no longer fits and nothing was written. A change to papers also drops the search's
 * archive.
 */
#include "store/reruns.hpp"

#include <nlohmann/json.hpp>

#include "store/overview.hpp"
#include "store/paper_insert.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {

// A search that may be re-run: completed, and found by a query (a snowball follows fixed seeds).
const char* kRerunnable = " AND status = 'completed' AND kind = 'query'";
// The fence of every write of a re-run: still running under the run's claim.
const char* kOurRun = " WHERE id = :id AND rerun_claim = :claim AND rerun_state = 'running'";

// No errors gives nullopt, stored as NULL, so a clean run wipes the errors of the run before.
// Entries with the same sanitised name collapse into one, and the later reason wins.
std::optional<std::string> encodeErrors(const SourceErrors& errors) {
  if (errors.empty()) return std::nullopt;
  auto j = nlohmann::ordered_json::object();
  for (const auto& [name, reason] : errors) j[utf8Sanitise(name)] = utf8Sanitise(reason);
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

// Tells why a change is refused. Another user's search answers Missing just like an absent one, so
// its existence is not given away.
RerunRefusal RerunStore::whyNot(soci::session& sql, long long id, long long userId, bool refreshing) {
  std::string status, kind, state;
  sql << "SELECT status, kind, rerun_state FROM searches WHERE id = :id AND user_id = :u", soci::use(id),
      soci::use(userId), soci::into(status), soci::into(kind), soci::into(state);
  if (!sql.got_data()) return RerunRefusal::Missing;
  if (status != "completed" || kind != "query") return RerunRefusal::NotRerunnable;
  // Only a refresh minds the state: an alert may be set or changed while a re-run is under way.
  if (refreshing && state != "idle") return RerunRefusal::Running;
  return RerunRefusal::None;
}

RerunRefusal RerunStore::setAlert(long long id, long long userId, int everyDays, int daySeconds, int maxPerUser) {
  Session sql(db_);
  WriteTransaction tx(sql, db_.backend());
  // Two alerts of one user set at once are counted one after the other. SQLite's writers take
  // turns anyway.
  if (db_.backend() == Backend::Postgres) {
    long long locked = 0;
    sql << "SELECT id FROM users WHERE id = :u FOR UPDATE", soci::use(userId), soci::into(locked);
  }
  if (auto refusal = whyNot(sql, id, userId, false); refusal != RerunRefusal::None) return refusal;
  long long others = 0;
  // The search itself is left out, so changing an existing alert is not held against the limit.
  // With maxPerUser 5 and five alerts, changing one counts 4 and passes; a sixth counts 5 and is
  // refused.
  sql << "SELECT COUNT(*) FROM searches WHERE user_id = :u AND alert_every_days IS NOT NULL AND id <> :id",
      soci::use(userId), soci::use(id), soci::into(others);
  if (others >= maxPerUser) return RerunRefusal::TooManyAlerts;
  // Widened before multiplying: with 86400 seconds a day, an int product would overflow from 24856
  // days on.
  const long long period = static_cast<long long>(everyDays) * daySeconds;
  const std::string now = db_.now();
  // The CASE sees the row as it was before this UPDATE, so it tests for the former alert. An alert
  // last run 10 days ago and changed to 7 days becomes due 3 days in the past, and claim may take
  // it at once.
  sql << "UPDATE searches SET alert_next_run = (CASE WHEN alert_every_days IS NOT NULL AND last_rerun IS NOT NULL "
         "THEN last_rerun ELSE " +
             now + " END) + :p, alert_every_days = :d WHERE id = :id",
      soci::use(period), soci::use(everyDays), soci::use(id);
  tx.commit();
  return RerunRefusal::None;
}

// A re-run already queued or running goes on; finish then finds no period and leaves
// alert_next_run NULL.
RerunRefusal RerunStore::clearAlert(long long id, long long userId) {
  Session sql(db_);
  soci::statement st =
      (sql.prepare << "UPDATE searches SET alert_every_days = NULL, alert_next_run = NULL WHERE id = :id AND "
                      "user_id = :u",
       soci::use(id), soci::use(userId));
  st.execute(true);
  return st.get_affected_rows() == 1 ? RerunRefusal::None : RerunRefusal::Missing;
}

// The test for idle and the change to queued are one statement, so two requests at once cannot
// both queue. A lease of 0 makes the row claimable straight away.
RerunRefusal RerunStore::requestRefresh(long long id, long long userId) {
  Session sql(db_);
  soci::statement st = (sql.prepare << std::string("UPDATE searches SET rerun_state = 'queued', rerun_lease_until = "
                                                   "0 WHERE id = :id AND user_id = :u AND rerun_state = 'idle'") +
                                           kRerunnable,
                        soci::use(id), soci::use(userId));
  st.execute(true);
  if (st.get_affected_rows() == 1) return RerunRefusal::None;
  auto why = whyNot(sql, id, userId, true);
  // The re-run that blocked the update may have ended before whyNot looked; it was running when
  // asked, so that is the answer.
  return why == RerunRefusal::None ? RerunRefusal::Running : why;
}

RerunRefusal RerunStore::markSeen(long long id, long long userId) {
  Session sql(db_);
  WriteTransaction tx(sql, db_.backend());
  // Resetting the counter doubles as the ownership check, before any paper is touched.
  soci::statement owned = (sql.prepare << "UPDATE searches SET new_results = 0 WHERE id = :id AND user_id = :u",
                           soci::use(id), soci::use(userId));
  owned.execute(true);
  if (owned.get_affected_rows() != 1) return RerunRefusal::Missing;
  // With answer cleared, paperAnswers shapes these papers again from their rows, now without the
  // new mark.
  soci::statement papers = (sql.prepare << "UPDATE papers SET is_new = 0, answer = NULL WHERE search_id = :id AND "
                                           "is_new = 1",
                            soci::use(id));
  papers.execute(true);
  // The archive's papers carry whether they are new: one made before is out of date.
  if (papers.get_affected_rows() > 0) {
    // The raised number makes keepArchive turn away an archive built from the papers as they were.
    sql << "UPDATE searches SET screening_version = screening_version + 1 WHERE id = :id", soci::use(id);
    sql << "DELETE FROM archives WHERE search_id = :id", soci::use(id);
  }
  tx.commit();
  return RerunRefusal::None;
}

std::optional<RerunClaim> RerunStore::claim(int leaseSeconds) {
  Session sql(db_);
  const std::string now = db_.now();
  // rerun_lease_until has two meanings: the earliest start of a queued row, and the expiry of a
  // running one. Among claimable rows the lowest id goes first, not the longest waiting.
  std::string pick = std::string("SELECT id FROM searches WHERE ((rerun_state = 'queued' AND rerun_lease_until <= ") +
                     now + ") OR (rerun_state = 'running' AND rerun_lease_until < " + now +
                     ") OR (rerun_state = 'idle' AND alert_every_days IS NOT NULL AND alert_next_run <= " + now + "))" +
                     kRerunnable + " ORDER BY id LIMIT 1";
  // SKIP LOCKED lets several processes on one PostgreSQL database take different re-runs.
  if (db_.backend() == Backend::Postgres) pick += " FOR UPDATE SKIP LOCKED";
  RerunClaim out;
  long long id = 0, userId = 0;
  {
    WriteTransaction tx(sql, db_.backend());
    // Raising rerun_claim shuts out the former holder: if its claim was 4 and the lease lapsed,
    // the new one is 5, and a late write naming 4 matches no row.
    sql << "UPDATE searches SET rerun_state = 'running', rerun_lease_until = " + now +
               " + :lease, rerun_claim = rerun_claim + 1, rerun_started = " + now + " WHERE id = (" + pick +
               ") RETURNING id, user_id, rerun_claim, rerun_started, rerun_failures",
        soci::use(leaseSeconds), soci::into(id), soci::into(userId), soci::into(out.claim), soci::into(out.started),
        soci::into(out.failures);
    bool got = sql.got_data();
    tx.commit();
    if (!got) return std::nullopt;
  }
  // Read after the commit, so a search deleted in between yields nothing to run.
  auto row = searches_.get(id, userId);
  if (!row) return std::nullopt;
  out.search = std::move(*row);
  return out;
}

// The fence does not look at the lease, so a late renew still succeeds if nobody has claimed the
// row since.
bool RerunStore::renew(long long id, long long claim, int leaseSeconds) {
  Session sql(db_);
  soci::statement st =
      (sql.prepare << "UPDATE searches SET rerun_lease_until = " + std::string(db_.now()) + " + :l" + kOurRun,
       soci::use(leaseSeconds), soci::use(id), soci::use(claim));
  st.execute(true);
  return st.get_affected_rows() == 1;
}

// Leaving the running state closes the fence at once. The failures add up over releases until a
// finish sets them to 0.
bool RerunStore::release(long long id, long long claim, int delaySeconds, bool failed) {
  Session sql(db_);
  const int failures = failed ? 1 : 0;
  soci::statement st =
      (sql.prepare << "UPDATE searches SET rerun_state = 'queued', rerun_lease_until = " + std::string(db_.now()) +
                          " + :d, rerun_failures = rerun_failures + :f" + kOurRun,
       soci::use(delaySeconds), soci::use(failures), soci::use(id), soci::use(claim));
  st.execute(true);
  return st.get_affected_rows() == 1;
}

void RerunStore::requeueAllRunning() {
  Session sql(db_);
  sql << "UPDATE searches SET rerun_state = 'queued', rerun_lease_until = 0 WHERE rerun_state = 'running'";
}

bool RerunStore::finish(const RerunClaim& run, const RerunOutcome& outcome, int daySeconds,
                        const PaperAnswerOf& answerOf) {
  const long long id = run.search.id;
  Session sql(db_);
  WriteTransaction tx(sql, db_.backend());
  const int n = static_cast<int>(outcome.added.size());
  // Fresher citation counts alone also make an archive out of date, even when no paper was added.
  const int changed = n > 0 || !outcome.citations.empty() ? 1 : 0;
  // If a source failed, rerun_since stays put, so the period it missed is not skipped.
  const int moveSince = outcome.everySourceAnswered ? 1 : 0;
  const auto errors = encodeErrors(outcome.errors);
  // Taking the papers' numbers holds the search's row: nothing else numbers papers meanwhile.
  // (A one-off statement: SQLite commits only once a RETURNING statement is done with.)
  long long lastSeq = 0;
  // Times count from the start of the run, not its end. Started at 1000 with 7 days of 86400
  // seconds, the next run is due at 605800 however long this one took.
  sql << std::string(
             "UPDATE searches SET rerun_state = 'idle', rerun_lease_until = 0, rerun_failures = 0, "
             "last_rerun = rerun_started, rerun_since = CASE WHEN :every = 1 THEN rerun_started ELSE "
             "rerun_since END, alert_next_run = CASE WHEN alert_every_days IS NULL THEN NULL ELSE "
             "rerun_started + alert_every_days * :day END, source_errors = :e, total_results = "
             "total_results + :n, new_results = new_results + :n2, paper_seq = paper_seq + :n3, "
             "screening_version = screening_version + :c") +
             kOurRun + " RETURNING paper_seq",
      soci::use(moveSince), soci::use(daySeconds), soci::use(errors), soci::use(n), soci::use(n), soci::use(n),
      soci::use(changed), soci::use(id), soci::use(run.claim), soci::into(lastSeq);
  if (!sql.got_data()) return false;
  if (n > 0) {
    int lastRank = 0;
    // Added papers rank after all stored ones: after rank 40 they get 41, 42 and so on.
    sql << "SELECT COALESCE(MAX(rank), 0) FROM papers WHERE search_id = :id", soci::use(id), soci::into(lastRank);
    PaperInsert row;
    row.searchId = id;
    row.isNew = 1;
    row.firstSeenAt = isoNow();
    soci::statement ins = row.prepare(sql);
    AuthorKeyWriter authors(sql, id, row.seq);
    for (int i = 0; i < n; ++i) {
      row.rank = lastRank + 1 + i;
      // RETURNING gave the counter after the addition. From 40 with 3 papers, lastSeq is 43 and
      // the papers get 41, 42 and 43.
      row.seq = lastSeq - n + 1 + i;
      row.fill(outcome.added[static_cast<std::size_t>(i)]);
      // Shaped last, since stored() needs the rank, number and paper set above.
      row.answer = answerOf(row.stored());
      ins.execute(true);
      authors.write(outcome.added[static_cast<std::size_t>(i)]);
    }
  }
  for (const auto& [seq, citations] : outcome.citations)
    sql << "UPDATE papers SET citations = :c, answer = NULL WHERE search_id = :id AND seq = :seq", soci::use(citations),
        soci::use(id), soci::use(seq);
  if (changed) sql << "DELETE FROM archives WHERE search_id = :id", soci::use(id);
  tx.commit();
  return true;
}

}  // namespace quillory
