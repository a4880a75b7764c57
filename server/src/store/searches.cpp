/*
 * Stores searches, their papers and archives, and doubles as the queue that hands searches to
 * workers. create inserts a row and claim leases it; the worker then calls setCounts, appendPapers
 * for its batches, and complete or fail, with renew in between, or gives the search back with
 * release or retryLater. Those writes name the claim number and return false, changing nothing,
 * once it no longer fits. Rows are read through SearchBuffer, while paper pages prefer the answer
 * text kept with each paper. Lists and totals use statements kept per connection.
 */
#include "store/searches.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <limits>
#include <nlohmann/json.hpp>

#include "store/paper_insert.hpp"
#include "store/paper_rows.hpp"
#include "util/fold.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {

// Columns are matched to SearchBuffer::bind by position, so a column added here needs its into()
// at the same place there. The text ends in a space because callers append their WHERE to it.
const char* kSearchColumns =
    "SELECT id, user_id, search_query, search_context, researcher_names, year_start, year_end, num_results, status, "
    "total_results, total_found, duplicates_removed, author_filter, min_citations, exclude_keywords, created_at, "
    "completed_at, error_message, sources_used, source_errors, kind, parent_id, direction, seed_ids, include_known, "
    "source_counts, screening_version, source_states, alert_every_days, alert_next_run, last_rerun, rerun_since, "
    "new_results, rerun_state "
    "FROM "
    "searches ";

// Kept as a JSON object so that the order of the sources survives the round trip.
std::string encodeSourceErrors(const SourceErrors& errors) {
  auto j = nlohmann::ordered_json::object();
  for (const auto& [name, reason] : errors) j[utf8Sanitise(name)] = utf8Sanitise(reason);
  // The replace handler swaps invalid UTF-8 for a substitute character, where the default would
  // throw and lose the write.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Text that does not parse gives a discarded value instead of an exception, and so an empty list,
// as does anything but an object. Entries whose value is not a string are skipped.
SourceErrors decodeSourceErrors(const std::string& text) {
  SourceErrors out;
  auto j = nlohmann::ordered_json::parse(text, nullptr, false);
  if (!j.is_object()) return out;
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it->is_string()) out.emplace_back(it.key(), it->get<std::string>());
  return out;
}

// No counts gives an empty object, not NULL, unlike the errors, for which setCounts and fail write
// NULL.
std::string encodeSourceCounts(const SourceCounts& counts) {
  auto j = nlohmann::ordered_json::object();
  for (const auto& [name, n] : counts) j[utf8Sanitise(name)] = n;
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// As lenient as decodeSourceErrors: damaged text gives no counts, and a value such as 3.5 is
// passed over.
SourceCounts decodeSourceCounts(const std::string& text) {
  SourceCounts out;
  auto j = nlohmann::ordered_json::parse(text, nullptr, false);
  if (!j.is_object()) return out;
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it->is_number_integer()) out.emplace_back(it.key(), it->get<long long>());
  return out;
}

// Binds every column of kSearchColumns to a SearchRow; the source errors arrive as their JSON
// text and are read out by take().
struct SearchBuffer {
  SearchRow row;
  // Columns that need decoding land here instead of in row; an empty optional stands for NULL.
  std::optional<std::string> sourceErrors, seedIds, sourceCounts, sourceStates;
  int includeKnown = 0;
  std::string rerunState;

  // SOCI keeps references to these fields and writes into them at every fetch, so the buffer must
  // outlive the statement and stay where it is.
  template <typename Prep>
  void bind(Prep& p) {
    p, soci::into(row.id), soci::into(row.userId), soci::into(row.query), soci::into(row.context),
        soci::into(row.researcherNames), soci::into(row.yearStart), soci::into(row.yearEnd), soci::into(row.numResults),
        soci::into(row.status), soci::into(row.totalResults), soci::into(row.totalFound),
        soci::into(row.duplicatesRemoved), soci::into(row.authorFilter), soci::into(row.minCitations),
        soci::into(row.excludeKeywords), soci::into(row.createdAt), soci::into(row.completedAt),
        soci::into(row.errorMessage), soci::into(row.sourcesUsed), soci::into(sourceErrors), soci::into(row.kind),
        soci::into(row.parentId), soci::into(row.direction), soci::into(seedIds), soci::into(includeKnown),
        soci::into(sourceCounts), soci::into(row.screeningVersion), soci::into(sourceStates),
        soci::into(row.alertEveryDays), soci::into(row.alertNextRun), soci::into(row.lastRerun),
        soci::into(row.rerunSince), soci::into(row.newResults), soci::into(rerunState);
  }

  // Works on a copy, so the result stays valid when the next fetch overwrites the buffer, and
  // finish appends its seeds to a list that is still empty.
  SearchRow take() const {
    SearchRow r = row;
    finish(r);
    if (sourceCounts) r.sourceCounts = decodeSourceCounts(*sourceCounts);
    return r;
  }

  // The row for a list, which shows no source counts, read out in place: the next fetch writes
  // every column anew into the same texts, whose room is used again.
  const SearchRow& readForList() {
    // finish appends to seedIds; without clearing, each row of a list would also carry the seeds
    // of the rows before it.
    row.seedIds.clear();
    finish(row);
    return row;
  }

 private:
  void finish(SearchRow& r) const {
    r.sourceErrors = sourceErrors ? decodeSourceErrors(*sourceErrors) : SourceErrors{};
    r.includeKnown = includeKnown != 0;
    // Both a queued and a running re-run show as updating.
    r.updating = !rerunState.empty() && rerunState != "idle";
    if (sourceStates) r.sourceStates = *sourceStates;
    else r.sourceStates = "[]";
    // At most 18 digits are let through, which fit a long long, so stoll cannot throw. From
    // "12,,x7,35" the seeds are 12 and 35.
    if (seedIds)
      for (const auto& id : splitList(*seedIds, ','))
        if (!id.empty() && id.size() < 19 && id.find_first_not_of("0123456789") == std::string::npos)
          r.seedIds.push_back(std::stoll(id));
  }
};

}  // namespace

// Writes the new id back into r. The claim, lease and counter columns are not named here and take
// their defaults from the table.
void SearchStore::create(SearchRow& r) {
  Session sql(db_);
  std::optional<std::string> seeds;
  // The counterpart of SearchBuffer::finish: seeds 5 and 9 are stored as "5,9". Other kinds store
  // NULL.
  if (r.kind == "snowball") seeds = fmt::format("{}", fmt::join(r.seedIds, ","));
  int includeKnown = r.includeKnown ? 1 : 0;
  sql << "INSERT INTO searches (user_id, search_query, search_context, researcher_names, year_start, year_end, "
         "num_results, status, author_filter, min_citations, exclude_keywords, created_at, kind, parent_id, direction, "
         "seed_ids, include_known, source_states) VALUES (:u, :q, :c, :n, :ys, :ye, :nr, :st, :af, :mc, :ek, :ca, :k, "
         ":p, :d, :si, :ik, :ss) RETURNING id",
      soci::use(r.userId), soci::use(r.query), soci::use(r.context), soci::use(r.researcherNames),
      soci::use(r.yearStart), soci::use(r.yearEnd), soci::use(r.numResults), soci::use(r.status),
      soci::use(r.authorFilter), soci::use(r.minCitations), soci::use(r.excludeKeywords), soci::use(r.createdAt),
      soci::use(r.kind), soci::use(r.parentId), soci::use(r.direction), soci::use(seeds), soci::use(includeKnown),
      soci::use(r.sourceStates), soci::into(r.id);
}

// The user is part of the condition, so another user's search looks just like one that does not
// exist.
std::optional<SearchRow> SearchStore::get(long long id, long long userId) {
  Session sql(db_);
  SearchBuffer b;
  auto prep = (sql.prepare << std::string(kSearchColumns) + "WHERE id = :id AND user_id = :u", soci::use(id),
               soci::use(userId));
  b.bind(prep);
  soci::statement st(prep);
  if (!st.execute(true)) return std::nullopt;
  return b.take();
}

namespace {

// The list every dashboard view asks for, in four forms (with or without a status, newest or
// oldest first), each walking its index in order and reading only the page's rows; prepared once
// per connection.
struct ListQuery {
  long long userId = 0;
  std::string status;
  int limit = 0, offset = 0;
  SearchBuffer b;
  // Must stay the last member: prepare binds the addresses of those above, which have to be
  // constructed first. For the same reason a ListQuery must not be moved once built.
  soci::statement st;
  ListQuery(soci::session& sql, const std::string& key) : st(prepare(sql, key)) {}

 private:
  soci::statement prepare(soci::session& sql, const std::string& key) {
    // The key is made in listEach: "sn" is one status with the newest first, "ao" all of them with
    // the oldest first.
    const bool byStatus = key[0] == 's', newest = key[1] == 'n';
    auto prep = (sql.prepare << std::string(kSearchColumns) +
                                    (byStatus ? "WHERE user_id = :u AND status = :st " : "WHERE user_id = :u ") +
                                    "ORDER BY id " + (newest ? "DESC" : "ASC") + " LIMIT :lim OFFSET :off");
    // Values are attached in the order of their placeholders, so the status has to come between
    // the user and the limit.
    prep, soci::use(userId);
    if (byStatus) prep, soci::use(status);
    prep, soci::use(limit), soci::use(offset);
    b.bind(prep);
    return soci::statement(prep);
  }
};

}  // namespace

SearchListing SearchStore::list(long long userId, const std::optional<std::string>& status, bool newestFirst, int limit,
                                int offset) {
  SearchListing out;
  // The row passed in is reused for the next fetch, so each one is copied.
  out.total = listEach(userId, status, newestFirst, limit, offset, [&](const SearchRow& r) { out.rows.push_back(r); });
  return out;
}

// Calls each once per row of the page and returns the total over all pages. The reference is good
// only during that call, which runs while the session is still held.
long long SearchStore::listEach(long long userId, const std::optional<std::string>& status, bool newestFirst, int limit,
                                int offset, const std::function<void(const SearchRow&)>& each) {
  // With a limit of 20, a first page of 7 rows gives a total of 7 at once. A full first page, or
  // any later page, needs count, since more rows may lie outside it.
  int rows = 0;
  {
    // The block ends this session before count opens its own.
    Session sql(db_);
    auto& q = db_.kept<ListQuery>(sql, std::string(status ? "s" : "a") + (newestFirst ? "n" : "o"));
    // The kept statement reads these members when executed, so they must be set before execute.
    q.userId = userId;
    q.status = status.value_or("");
    q.limit = limit;
    q.offset = offset;
    q.st.execute();
    while (q.st.fetch()) {
      each(q.b.readForList());
      ++rows;
    }
  }
  // A first page shorter than asked holds every row: no count needed.
  return offset == 0 && rows < limit ? rows : count(userId, status);
}

namespace {

// The list's total past its first page, in two forms (one status, or all); prepared once per
// connection.
struct CountQuery {
  long long userId = 0;
  std::string status;
  long long n = 0;
  soci::indicator ind = soci::i_null;
  // Last for the same reason as in ListQuery: it is bound to the members above.
  soci::statement st;
  CountQuery(soci::session& sql, const std::string& key) : st(prepare(sql, key)) {}

 private:
  soci::statement prepare(soci::session& sql, const std::string& key) {
    if (key == "count s")
      return (sql.prepare << "SELECT n FROM search_counts WHERE user_id = :u AND status = :st", soci::use(userId),
              soci::use(status), soci::into(n, ind));
    // A sum over no rows still returns one row, holding NULL, which the indicator catches; the
    // form for one status returns no row at all. count turns both into 0.
    return (sql.prepare << "SELECT CAST(SUM(n) AS BIGINT) FROM search_counts WHERE user_id = :u", soci::use(userId),
            soci::into(n, ind));
  }
};

}  // namespace

long long SearchStore::count(long long userId, const std::optional<std::string>& status) {
  Session sql(db_);
  auto& q = db_.kept<CountQuery>(sql, status ? "count s" : "count a");
  q.userId = userId;
  q.status = status.value_or("");
  // The object still holds the previous call's result, which a query without a row would leave in
  // place.
  q.n = 0;
  q.ind = soci::i_null;
  const bool found = q.st.execute(true);
  // Taken before the loop below, whose fetches could write to q.n again.
  const long long n = found && q.ind == soci::i_ok ? q.n : 0;
  // Runs the kept statement to its end; on SQLite an unfinished SELECT would keep its read
  // transaction open.
  while (q.st.fetch()) {
  }
  return n;
}

// Asks for the id alone, whoever the search belongs to.
bool SearchStore::exists(long long id) {
  Session sql(db_);
  long long found = 0;
  sql << "SELECT id FROM searches WHERE id = :id", soci::use(id), soci::into(found);
  return sql.got_data();
}

bool SearchStore::remove(long long id, long long userId) {
  Session sql(db_);
  WriteTransaction tx(sql, db_.backend());
  soci::statement st =
      (sql.prepare << "DELETE FROM searches WHERE id = :id AND user_id = :u", soci::use(id), soci::use(userId));
  st.execute(true);
  // Only the owner's delete hits a row, so the papers, authors and archive of another user's
  // search are left alone.
  bool gone = st.get_affected_rows() == 1;
  if (gone) {
    sql << "DELETE FROM papers WHERE search_id = :id", soci::use(id);
    sql << "DELETE FROM paper_authors WHERE search_id = :id", soci::use(id);
    sql << "DELETE FROM archives WHERE search_id = :id", soci::use(id);
  }
  tx.commit();
  return gone;
}

// One page in order of rank. The offset counts papers left after the filters, so a decision made
// between two requests can shift the next page.
std::vector<StoredPaper> SearchStore::papers(long long searchId, int limit, int offset, DecisionFilter filter,
                                             bool onlyNew) {
  Session sql(db_);
  PaperBuffer b;
  auto prep = (sql.prepare << std::string(kPaperColumns) + "WHERE search_id = :id " + decisionClause(filter) +
                                  newClause(onlyNew) + "ORDER BY rank LIMIT :lim OFFSET :off",
               soci::use(searchId), soci::use(limit), soci::use(offset));
  b.bind(prep);
  soci::statement st(prep);
  st.execute();
  std::vector<StoredPaper> out;
  while (st.fetch()) out.push_back(b.take());
  return out;
}

// Returns the kept answer texts when every paper of the page has one. A single missing text sends
// the whole page through answerOf instead, and those results are not written back. Texts cleared
// by RerunStore::finish or markSeen take this path too.
std::vector<std::string> SearchStore::paperAnswers(long long searchId, int limit, int offset,
                                                   const PaperAnswerOf& answerOf, DecisionFilter filter, bool onlyNew) {
  std::vector<std::string> out;
  {
    Session sql(db_);
    std::string answer;
    soci::indicator ind = soci::i_null;
    soci::statement st =
        (sql.prepare << std::string("SELECT answer FROM papers WHERE search_id = :id ") + decisionClause(filter) +
                            newClause(onlyNew) + "ORDER BY rank LIMIT :lim OFFSET :off",
         soci::use(searchId), soci::use(limit), soci::use(offset), soci::into(answer, ind));
    st.execute();
    bool whole = true;
    while (st.fetch()) {
      if (ind != soci::i_ok) whole = false;
      // An empty text only holds the place: once one is missing, the list is thrown away below.
      out.push_back(ind == soci::i_ok ? answer : std::string());
    }
    if (whole) return out;
  }
  // Papers stored before their answer form was kept are shaped here.
  out.clear();
  for (const auto& p : papers(searchId, limit, offset, filter, onlyNew)) out.push_back(answerOf(p));
  return out;
}

std::vector<StoredPaper> SearchStore::allPapers(long long searchId, DecisionFilter filter) {
  // The largest int serves as no limit.
  return papers(searchId, std::numeric_limits<int>::max(), 0, filter);
}

// Uses the same clauses as papers, so the count matches what its pages hold for the same filter.
long long SearchStore::countPapers(long long searchId, DecisionFilter filter, bool onlyNew) {
  Session sql(db_);
  long long n = 0;
  sql << std::string("SELECT COUNT(*) FROM papers WHERE search_id = :id ") + decisionClause(filter) +
             newClause(onlyNew),
      soci::use(searchId), soci::into(n);
  return n;
}

// These are the numbers within the search that ScreeningStore::decide takes as paper ids, in
// ascending order.
std::vector<long long> SearchStore::paperIds(long long searchId) {
  Session sql(db_);
  std::vector<long long> out;
  long long seq = 0;
  soci::statement st = (sql.prepare << "SELECT seq FROM papers WHERE search_id = :id ORDER BY seq", soci::use(searchId),
                        soci::into(seq));
  st.execute();
  while (st.fetch()) out.push_back(seq);
  return out;
}

UserSearchStats SearchStore::stats(long long userId) {
  Session sql(db_);
  UserSearchStats s;
  // A user without searches would get NULL from the sums; COALESCE makes them 0.
  sql << "SELECT COUNT(*), COALESCE(SUM(CASE WHEN status = 'completed' THEN 1 ELSE 0 END), 0), "
         "COALESCE(SUM(total_results), 0) "
         "FROM searches WHERE user_id = :u",
      soci::use(userId), soci::into(s.total), soci::into(s.completed), soci::into(s.papers);
  return s;
}

// Takes one waiting search, or one whose lease ran out, and reads it in full. Users take turns, so
// one with a hundred searches waiting does not hold up another with a single one.
std::optional<SearchRow> SearchStore::claim(int leaseSeconds, const std::vector<long long>& busyUsers) {
  Session sql(db_);
  const std::string now = db_.now();
  long long id = 0, userId = 0, claim = 0;
  int storeFailures = 0;
  // A user who never had a search started has turn 0, ahead of everyone. The ids of busy users
  // are the process's own numbers, never text from a request.
  std::string pick =
      "SELECT s.id FROM searches s LEFT JOIN search_turns t ON t.user_id = s.user_id "
      "WHERE ((s.status = 'pending' AND s.lease_until <= " +
      now + ") OR (s.status = 'processing' AND s.lease_until < " + now + "))";
  // Added only when there are ids: PostgreSQL rejects an empty NOT IN list.
  if (!busyUsers.empty()) pick += fmt::format(" AND s.user_id NOT IN ({})", fmt::join(busyUsers, ", "));
  // With turns 5 for one user, 3 for another and none for a third, the third goes first and gets
  // turn 6; the user with 3 is next. Within a user the lowest id wins. The lock below names s
  // alone, because PostgreSQL refuses to lock the optional side of an outer join.
  pick += " ORDER BY COALESCE(t.turn, 0), s.id LIMIT 1";
  // SKIP LOCKED lets several service processes on one PostgreSQL database take different jobs.
  if (db_.backend() == Backend::Postgres) pick += " FOR UPDATE OF s SKIP LOCKED";
  {
    WriteTransaction tx(sql, db_.backend());
    // A lapsed search is taken the same way as a waiting one. The raised claim makes its former
    // holder's writes match no row from here on.
    sql << "UPDATE searches SET status = 'processing', lease_until = " + now +
               " + :lease, claim = claim + 1 WHERE id = (" + pick + ") RETURNING id, user_id, claim, store_failures",
        soci::use(leaseSeconds), soci::into(id), soci::into(userId), soci::into(claim), soci::into(storeFailures);
    // The turn is moved in the same transaction as the claim, and only when a search was taken.
    bool got = sql.got_data();
    if (got)
      sql << "INSERT INTO search_turns (user_id, turn) VALUES (:u, (SELECT COALESCE(MAX(turn), 0) + 1 FROM "
             "search_turns)) ON CONFLICT (user_id) DO UPDATE SET turn = excluded.turn",
          soci::use(userId);
    tx.commit();
    if (!got) return std::nullopt;
  }
  // No user condition is needed, since the id comes from the claim itself.
  SearchBuffer b;
  auto prep = (sql.prepare << std::string(kSearchColumns) + "WHERE id = :id", soci::use(id));
  b.bind(prep);
  soci::statement st(prep);
  if (!st.execute(true)) return std::nullopt;
  auto row = b.take();
  // kSearchColumns lacks these two columns, so they are carried over from RETURNING.
  row.claim = claim;
  row.storeFailures = storeFailures;
  return row;
}

// Ignores leases and claims, so it must not run while any process is still working on a search.
// Papers already stored stay until setCounts clears them in the next run.
void SearchStore::requeueAllProcessing() {
  Session sql(db_);
  sql << "UPDATE searches SET status = 'pending', lease_until = 0 WHERE status = 'processing'";
}

namespace {

// The fence of every write of a run: its search is still processing under the run's claim.
const char* kOurs = " WHERE id = :id AND claim = :claim AND status = 'processing'";

}  // namespace

// Extends from the present moment, not from the old expiry. A lapsed lease can still be renewed as
// long as no one else has claimed the search.
bool SearchStore::renew(long long id, long long claim, int leaseSeconds) {
  Session sql(db_);
  soci::statement st = (sql.prepare << "UPDATE searches SET lease_until = " + std::string(db_.now()) + " + :l" + kOurs,
                        soci::use(leaseSeconds), soci::use(id), soci::use(claim));
  st.execute(true);
  return st.get_affected_rows() == 1;
}

// Gives the search back for an immediate new start and removes what this run had stored. Unlike
// retryLater it counts no failure.
bool SearchStore::release(long long id, long long claim) {
  Session sql(db_);
  WriteTransaction tx(sql, db_.backend());
  soci::statement st =
      (sql.prepare << std::string("UPDATE searches SET status = 'pending', lease_until = 0, total_results = 0, "
                                  "source_errors = NULL") +
                          kOurs,
       soci::use(id), soci::use(claim));
  st.execute(true);
  // Under a newer claim the papers belong to another run, so return before deleting any.
  if (st.get_affected_rows() != 1) return false;
  sql << "DELETE FROM papers WHERE search_id = :id", soci::use(id);
  sql << "DELETE FROM paper_authors WHERE search_id = :id", soci::use(id);
  tx.commit();
  return true;
}

// For a waiting row lease_until is the earliest start: with a delay of 60, claim passes it over
// for 60 seconds.
bool SearchStore::retryLater(long long id, long long claim, int delaySeconds) {
  Session sql(db_);
  WriteTransaction tx(sql, db_.backend());
  soci::statement st =
      (sql.prepare << "UPDATE searches SET status = 'pending', lease_until = " + std::string(db_.now()) +
                          " + :d, total_results = 0, source_errors = NULL, store_failures = store_failures + 1" + kOurs,
       soci::use(delaySeconds), soci::use(id), soci::use(claim));
  st.execute(true);
  if (st.get_affected_rows() != 1) return false;
  sql << "DELETE FROM papers WHERE search_id = :id", soci::use(id);
  sql << "DELETE FROM paper_authors WHERE search_id = :id", soci::use(id);
  tx.commit();
  return true;
}

// Must come before the first appendPapers of a run, since it deletes the stored papers and sets
// total_results to 0. paper_seq is not reset, so numbers given out earlier are not used again: if
// it stood at 30, the first new paper gets 31.
bool SearchStore::setCounts(long long id, long long claim, int totalFound, int duplicatesRemoved,
                            const std::string& sourcesUsed, const SourceErrors& sourceErrors,
                            const SourceCounts& sourceCounts) {
  Session sql(db_);
  WriteTransaction tx(sql, db_.backend());
  std::optional<std::string> errors;
  // Left empty when no source failed, which stores NULL and clears errors from an earlier run.
  if (!sourceErrors.empty()) errors = encodeSourceErrors(sourceErrors);
  std::string counts = encodeSourceCounts(sourceCounts);
  auto used = utf8Sanitise(sourcesUsed);
  soci::statement st =
      (sql.prepare << std::string("UPDATE searches SET total_found = :f, duplicates_removed = :d, sources_used = :s, "
                                  "source_errors = :e, source_counts = :c, total_results = 0") +
                          kOurs,
       soci::use(totalFound), soci::use(duplicatesRemoved), soci::use(used), soci::use(errors), soci::use(counts),
       soci::use(id), soci::use(claim));
  st.execute(true);
  if (st.get_affected_rows() != 1) return false;
  // A search taken up again after a restart starts its papers afresh.
  sql << "DELETE FROM papers WHERE search_id = :id", soci::use(id);
  sql << "DELETE FROM paper_authors WHERE search_id = :id", soci::use(id);
  tx.commit();
  return true;
}

// Stores one batch and extends the lease in the same transaction, so a batch counts as a sign of
// life. The caller keeps track of firstRank; paper numbers come from the search's row.
bool SearchStore::appendPapers(long long id, long long claim, const std::vector<Paper>& batch, int firstRank,
                               int leaseSeconds, const PaperAnswerOf& answerOf) {
  Session sql(db_);
  WriteTransaction tx(sql, db_.backend());
  int n = static_cast<int>(batch.size());
  // Taking the batch's numbers holds the search's row: no other write numbers papers meanwhile.
  // (A one-off statement: SQLite commits only once a RETURNING statement is done with.)
  long long lastSeq = 0;
  sql << "UPDATE searches SET total_results = total_results + :n, paper_seq = paper_seq + :n2, lease_until = " +
             std::string(db_.now()) + " + :l" + kOurs + " RETURNING paper_seq",
      soci::use(n), soci::use(n), soci::use(leaseSeconds), soci::use(id), soci::use(claim), soci::into(lastSeq);
  // Claim lost or search gone: leave before any paper is inserted.
  if (!sql.got_data()) return false;

  PaperInsert row;
  row.searchId = id;
  row.firstSeenAt = isoNow();
  // Prepared once and run per paper; each execute picks up what the loop has put into row.
  soci::statement ins = row.prepare(sql);
  AuthorKeyWriter authors(sql, id, row.seq);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    row.rank = firstRank + static_cast<int>(i);
    // lastSeq is the counter after the addition. From 20 with a batch of 3 it is 23, and the
    // papers get 21, 22 and 23.
    row.seq = lastSeq - n + 1 + static_cast<long long>(i);
    row.fill(batch[i]);
    // answerOf may be an empty function; it needs the rank, number and paper set above.
    if (answerOf) row.answer = answerOf(row.stored());
    ins.execute(true);
    authors.write(batch[i]);
  }
  tx.commit();
  return true;
}

std::optional<StoredArchive> SearchStore::archive(long long searchId) {
  Session sql(db_);
  StoredArchive a;
  sql << "SELECT etag, body FROM archives WHERE search_id = :id", soci::use(searchId), soci::into(a.etag),
      soci::into(a.body);
  if (!sql.got_data()) return std::nullopt;
  return a;
}

// Reads the tag without loading the body, which can be large.
std::optional<std::string> SearchStore::archiveEtag(long long searchId) {
  Session sql(db_);
  std::string etag;
  sql << "SELECT etag FROM archives WHERE search_id = :id", soci::use(searchId), soci::into(etag);
  if (!sql.got_data()) return std::nullopt;
  return etag;
}

// screeningVersion must be the one read before the archive was built. If it was 4 and a decision
// has since made it 5, the SELECT finds no row and nothing is kept. Neither that nor an archive
// already present is reported to the caller.
void SearchStore::keepArchive(long long searchId, const StoredArchive& archive, long long screeningVersion) {
  Session sql(db_);
  // Only while the search is there and completed: a deleted search leaves no archive behind.
  // On PostgreSQL the search's row is locked for the insert: a decision being made waits for it or
  // is waited for, and its new version then keeps an archive made before it out. SQLite's writers
  // take turns anyway.
  const std::string lock = db_.backend() == Backend::Postgres ? " FOR SHARE" : "";
  sql << "INSERT INTO archives (search_id, etag, body) SELECT id, :e, :b FROM searches WHERE id = :id AND status = "
         "'completed' AND screening_version = :v" +
             lock + " ON CONFLICT (search_id) DO NOTHING",
      soci::use(archive.etag), soci::use(archive.body), soci::use(searchId), soci::use(screeningVersion);
}

// Stores the text as given; SearchBuffer reads NULL in this column as an empty list.
bool SearchStore::setSourceStates(long long id, long long claim, const std::string& states) {
  Session sql(db_);
  soci::statement st = (sql.prepare << std::string("UPDATE searches SET source_states = :s") + kOurs, soci::use(states),
                        soci::use(id), soci::use(claim));
  st.execute(true);
  return st.get_affected_rows() == 1;
}

// Leaving the processing state closes the fence, so any later write under this claim returns
// false. It also opens the search to alerts, refreshes and kept archives, which ask for a
// completed one.
bool SearchStore::complete(long long id, long long claim, const std::string& completedAt) {
  Session sql(db_);
  soci::statement st =
      (sql.prepare << std::string("UPDATE searches SET status = 'completed', completed_at = :t, lease_until = 0") +
                          kOurs,
       soci::use(completedAt), soci::use(id), soci::use(claim));
  st.execute(true);
  return st.get_affected_rows() == 1;
}

// Ends the run for good, as claim does not pick up failed searches. Papers already stored are left
// in place, and the errors given here replace those from setCounts, with NULL when there are none.
bool SearchStore::fail(long long id, long long claim, const std::string& message, const std::string& completedAt,
                       const SourceErrors& sourceErrors) {
  Session sql(db_);
  std::optional<std::string> errors;
  if (!sourceErrors.empty()) errors = encodeSourceErrors(sourceErrors);
  auto text = utf8Sanitise(message);
  soci::statement st =
      (sql.prepare
           << std::string(
                  "UPDATE searches SET status = 'failed', error_message = :m, source_errors = :e, completed_at = :t, "
                  "lease_until = 0") +
                  kOurs,
       soci::use(text), soci::use(errors), soci::use(completedAt), soci::use(id), soci::use(claim));
  st.execute(true);
  return st.get_affected_rows() == 1;
}

}  // namespace quillory
