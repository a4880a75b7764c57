// Numbered schema migrations. Each runs once, in order, inside a transaction; the applied
// numbers are kept in schema_migrations. Never edit an applied migration: add the next one.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"

namespace quillory {

namespace {

struct Migration {
  int version;
  std::vector<std::string> statements;
};

// {{ID}} and {{REAL}} stand for the backend's auto-increment key and floating type. A statement
// that starts with "sqlite:" or "postgres:" runs on that backend only.
const std::vector<Migration> kMigrations = {
    {1,
     {
         R"(CREATE TABLE users (
              id {{ID}},
              email TEXT NOT NULL UNIQUE,
              password_hash TEXT NOT NULL,
              username TEXT,
              is_admin INTEGER NOT NULL DEFAULT 0,
              is_active INTEGER NOT NULL DEFAULT 1,
              created_at TEXT NOT NULL,
              access_until TEXT,
              has_subscription INTEGER NOT NULL DEFAULT 0,
              free_used INTEGER NOT NULL DEFAULT 0,
              free_day TEXT NOT NULL DEFAULT '',
              preferred_language TEXT NOT NULL DEFAULT 'en',
              referral_code TEXT NOT NULL UNIQUE,
              referral_credits {{REAL}} NOT NULL DEFAULT 0,
              is_public INTEGER NOT NULL DEFAULT 0,
              institution_id BIGINT))",
         R"(CREATE TABLE sessions (
              token_hash TEXT PRIMARY KEY,
              user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
              created_at TEXT NOT NULL,
              expires_at BIGINT NOT NULL))",
         "CREATE INDEX sessions_user ON sessions(user_id)",
         R"(CREATE TABLE searches (
              id {{ID}},
              user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
              search_query TEXT NOT NULL,
              search_context TEXT,
              researcher_names TEXT,
              year_start INTEGER,
              year_end INTEGER,
              num_results INTEGER NOT NULL,
              status TEXT NOT NULL,
              total_results INTEGER NOT NULL DEFAULT 0,
              total_found INTEGER NOT NULL DEFAULT 0,
              duplicates_removed INTEGER NOT NULL DEFAULT 0,
              author_filter TEXT,
              min_citations BIGINT,
              exclude_keywords TEXT,
              created_at TEXT NOT NULL,
              completed_at TEXT,
              error_message TEXT,
              sources_used TEXT,
              lease_until BIGINT NOT NULL DEFAULT 0))",
         "CREATE INDEX searches_user ON searches(user_id, id)",
         "CREATE INDEX searches_status ON searches(status, id)",
         R"(CREATE TABLE papers (
              id {{ID}},
              search_id BIGINT NOT NULL REFERENCES searches(id) ON DELETE CASCADE,
              rank INTEGER NOT NULL,
              title TEXT NOT NULL,
              authors TEXT NOT NULL,
              year INTEGER,
              citations BIGINT,
              source TEXT NOT NULL,
              abstract TEXT NOT NULL,
              url TEXT NOT NULL,
              venue TEXT,
              doi TEXT,
              pdf_url TEXT,
              relevance_score {{REAL}} NOT NULL,
              quality_score {{REAL}} NOT NULL,
              arxiv_id TEXT NOT NULL DEFAULT '',
              pmid TEXT NOT NULL DEFAULT ''))",
         "CREATE INDEX papers_search ON papers(search_id, rank)",
     }},
    {2,
     {
         // Answers kept for repeated creation requests. key_id and fingerprint are digests and
         // answer is sealed, all under the client's key: the table alone gives away no token.
         // user_id is 0 for routes used before signing in. status 0 marks a request still at work.
         R"(CREATE TABLE idempotency_keys (
              user_id BIGINT NOT NULL,
              route TEXT NOT NULL,
              key_id TEXT NOT NULL,
              fingerprint TEXT NOT NULL,
              status INTEGER NOT NULL DEFAULT 0,
              answer TEXT,
              expires_at BIGINT NOT NULL,
              lease_until BIGINT NOT NULL,
              PRIMARY KEY (user_id, route, key_id)))",
         "CREATE INDEX idempotency_keys_expiry ON idempotency_keys(expires_at)",
     }},
    {3,
     {
         // The sources that failed a search and why, as a JSON object of name -> reason.
         "ALTER TABLE searches ADD COLUMN source_errors TEXT",
     }},
    {4,
     {
         // Where a paper sits in its venue, its PubMed Central id and its preprint's DOI.
         "ALTER TABLE papers ADD COLUMN volume TEXT NOT NULL DEFAULT ''",
         "ALTER TABLE papers ADD COLUMN issue TEXT NOT NULL DEFAULT ''",
         "ALTER TABLE papers ADD COLUMN pages TEXT NOT NULL DEFAULT ''",
         "ALTER TABLE papers ADD COLUMN pmcid TEXT NOT NULL DEFAULT ''",
         "ALTER TABLE papers ADD COLUMN preprint_doi TEXT",
     }},
    {5,
     {
         // Raised by every claim of a search: a run writes only while the claim it holds is the
         // latest, so a run that lost its lease cannot touch what its successor stored.
         "ALTER TABLE searches ADD COLUMN claim BIGINT NOT NULL DEFAULT 0",
         // Expired sessions are pruned across all users; beyond a user's cap the oldest go, in the
         // order they began (microseconds: many sign-ins fall in one second).
         "CREATE INDEX sessions_expiry ON sessions(expires_at)",
         "ALTER TABLE sessions ADD COLUMN started_us BIGINT NOT NULL DEFAULT 0",
     }},
    {6,
     {
         // Source answers shared by every process for a while (key: a digest of the request),
         // and each source's next allowed start, booked by every process alike.
         R"(CREATE TABLE source_answers (
              key TEXT PRIMARY KEY,
              source TEXT NOT NULL,
              fetched_at BIGINT NOT NULL,
              body TEXT NOT NULL))",
         "CREATE INDEX source_answers_age ON source_answers(fetched_at)",
         "CREATE TABLE source_pacing (source TEXT PRIMARY KEY, next_ms BIGINT NOT NULL)",
         // A user's searches by status, newest first, without reading the others.
         "CREATE INDEX searches_user_status ON searches(user_id, status, id)",
         // Each paper's answer form, written once when it is stored.
         "ALTER TABLE papers ADD COLUMN answer TEXT",
         // A completed search's archive, made once (base64 of the ZIP) and named by its digest.
         R"(CREATE TABLE archives (
              search_id BIGINT PRIMARY KEY,
              etag TEXT NOT NULL,
              body TEXT NOT NULL))",
     }},
    {7,
     {
         // How many searches each user has in each status, kept by triggers, so that a list's
         // total costs one row however long the user's history.
         R"(CREATE TABLE search_counts (
              user_id BIGINT NOT NULL,
              status TEXT NOT NULL,
              n BIGINT NOT NULL,
              PRIMARY KEY (user_id, status)))",
         "INSERT INTO search_counts (user_id, status, n) SELECT user_id, status, COUNT(*) FROM searches GROUP BY "
         "user_id, status",
         R"(sqlite:CREATE TRIGGER search_counts_insert AFTER INSERT ON searches BEGIN
              INSERT INTO search_counts (user_id, status, n) VALUES (NEW.user_id, NEW.status, 1)
                ON CONFLICT (user_id, status) DO UPDATE SET n = n + 1;
            END)",
         R"(sqlite:CREATE TRIGGER search_counts_delete AFTER DELETE ON searches BEGIN
              UPDATE search_counts SET n = n - 1 WHERE user_id = OLD.user_id AND status = OLD.status;
            END)",
         R"(sqlite:CREATE TRIGGER search_counts_update AFTER UPDATE OF status ON searches
              WHEN OLD.status <> NEW.status BEGIN
              UPDATE search_counts SET n = n - 1 WHERE user_id = OLD.user_id AND status = OLD.status;
              INSERT INTO search_counts (user_id, status, n) VALUES (NEW.user_id, NEW.status, 1)
                ON CONFLICT (user_id, status) DO UPDATE SET n = n + 1;
            END)",
         R"(postgres:CREATE FUNCTION search_counts_keep() RETURNS trigger LANGUAGE plpgsql AS $$
            BEGIN
              IF TG_OP IN ('DELETE', 'UPDATE') THEN
                UPDATE search_counts SET n = n - 1 WHERE user_id = OLD.user_id AND status = OLD.status;
              END IF;
              IF TG_OP IN ('INSERT', 'UPDATE') THEN
                INSERT INTO search_counts (user_id, status, n) VALUES (NEW.user_id, NEW.status, 1)
                  ON CONFLICT (user_id, status) DO UPDATE SET n = search_counts.n + 1;
              END IF;
              RETURN NULL;
            END $$)",
         "postgres:CREATE TRIGGER search_counts_insert_delete AFTER INSERT OR DELETE ON searches "
         "FOR EACH ROW EXECUTE FUNCTION search_counts_keep()",
         "postgres:CREATE TRIGGER search_counts_update AFTER UPDATE OF status ON searches "
         "FOR EACH ROW WHEN (OLD.status IS DISTINCT FROM NEW.status) EXECUTE FUNCTION search_counts_keep()",
     }},
    {8,
     {
         // Times a run could not store its search (a database error) and put it back in the queue.
         "ALTER TABLE searches ADD COLUMN store_failures INTEGER NOT NULL DEFAULT 0",
         // When each user's search last started, as a number that grows with every start: queued
         // searches are taken user by user, the user who waited longest first.
         R"(CREATE TABLE search_turns (
              user_id BIGINT PRIMARY KEY,
              turn BIGINT NOT NULL))",
         "CREATE INDEX search_turns_turn ON search_turns(turn)",
         // A change of status moves one count down and another up. Taking the two rows in the
         // order of their status, whichever way the search moves, keeps a claim (pending to
         // processing) and a release (processing to pending) of one user from each holding the
         // row the other waits for.
         R"(postgres:CREATE OR REPLACE FUNCTION search_counts_keep() RETURNS trigger LANGUAGE plpgsql AS $$
            BEGIN
              IF TG_OP = 'UPDATE' AND NEW.status < OLD.status THEN
                INSERT INTO search_counts (user_id, status, n) VALUES (NEW.user_id, NEW.status, 1)
                  ON CONFLICT (user_id, status) DO UPDATE SET n = search_counts.n + 1;
                UPDATE search_counts SET n = n - 1 WHERE user_id = OLD.user_id AND status = OLD.status;
                RETURN NULL;
              END IF;
              IF TG_OP IN ('DELETE', 'UPDATE') THEN
                UPDATE search_counts SET n = n - 1 WHERE user_id = OLD.user_id AND status = OLD.status;
              END IF;
              IF TG_OP IN ('INSERT', 'UPDATE') THEN
                INSERT INTO search_counts (user_id, status, n) VALUES (NEW.user_id, NEW.status, 1)
                  ON CONFLICT (user_id, status) DO UPDATE SET n = search_counts.n + 1;
              END IF;
              RETURN NULL;
            END $$)",
     }},
    {9,
     {
         // Each paper's number within its search, which names it for good, and the OpenAlex and
         // Semantic Scholar ids beside the PubMed and arXiv ones. A search counts the papers it
         // ever numbered, so a number once given never names another paper of it, even after a
         // run that starts its papers afresh.
         "ALTER TABLE papers ADD COLUMN seq BIGINT NOT NULL DEFAULT 0",
         "ALTER TABLE papers ADD COLUMN openalex_id TEXT NOT NULL DEFAULT ''",
         "ALTER TABLE papers ADD COLUMN s2_id TEXT NOT NULL DEFAULT ''",
         "ALTER TABLE searches ADD COLUMN paper_seq BIGINT NOT NULL DEFAULT 0",
         // Papers stored before are numbered in their results order.
         "UPDATE papers SET seq = numbered.n FROM (SELECT id, ROW_NUMBER() OVER (PARTITION BY search_id ORDER BY "
         "rank, id) AS n FROM papers) AS numbered WHERE papers.id = numbered.id",
         "UPDATE searches SET paper_seq = COALESCE((SELECT MAX(seq) FROM papers WHERE papers.search_id = "
         "searches.id), 0)",
         "CREATE UNIQUE INDEX papers_search_seq ON papers(search_id, seq)",
         // Answer forms and archives made before hold no numbers: they are made again from the
         // table when next asked for.
         "UPDATE papers SET answer = NULL",
         "DELETE FROM archives",
     }},
    {10,
     {
         // Snowballs: searches whose seeds are papers of a parent search (their numbers there, in
         // seed_ids) instead of a query. The parent has no foreign key: deleting it leaves its
         // snowballs as they are.
         "ALTER TABLE searches ADD COLUMN kind TEXT NOT NULL DEFAULT 'query'",
         "ALTER TABLE searches ADD COLUMN parent_id BIGINT",
         "ALTER TABLE searches ADD COLUMN direction TEXT",
         "ALTER TABLE searches ADD COLUMN seed_ids TEXT",
         "ALTER TABLE searches ADD COLUMN include_known INTEGER NOT NULL DEFAULT 0",
         // A snowball's paper: how many seeds it is linked to, how, and whether the parent holds it.
         "ALTER TABLE papers ADD COLUMN seed_links INTEGER NOT NULL DEFAULT 0",
         "ALTER TABLE papers ADD COLUMN relation TEXT NOT NULL DEFAULT ''",
         "ALTER TABLE papers ADD COLUMN in_parent INTEGER NOT NULL DEFAULT 0",
     }},
    {11,
     {
         // Screening: a user's decision on each paper, with its reason and time. A search counts
         // its decisions' changes, so an archive made before one is never kept after it.
         "ALTER TABLE papers ADD COLUMN decision TEXT",
         "ALTER TABLE papers ADD COLUMN decision_reason TEXT",
         "ALTER TABLE papers ADD COLUMN decided_at TEXT",
         "ALTER TABLE searches ADD COLUMN screening_version BIGINT NOT NULL DEFAULT 0",
         // The records each source returned before merging, as a JSON object in the sources'
         // order; searches run before have none.
         "ALTER TABLE searches ADD COLUMN source_counts TEXT",
         // Answer forms and archives made before hold no screening: made again when next asked for.
         "UPDATE papers SET answer = NULL",
         "DELETE FROM archives",
     }},
    {12,
     {
         // The progress of each source a search asks, as a JSON array rewritten on each change:
         // one column read with the search, so lists pay nothing more for it.
         "ALTER TABLE searches ADD COLUMN source_states TEXT",
         // What a search's overview groups by, written with each paper: its venue and its authors
         // folded as matching folds them, which SQL cannot do. Papers stored before have none.
         "ALTER TABLE papers ADD COLUMN venue_key TEXT",
         R"(CREATE TABLE paper_authors (
              search_id BIGINT NOT NULL REFERENCES searches(id) ON DELETE CASCADE,
              seq BIGINT NOT NULL,
              author_key TEXT NOT NULL,
              name TEXT NOT NULL))",
         // Each grouping of the overview reads one index of a search's papers and no row.
         "CREATE INDEX paper_authors_key ON paper_authors(search_id, author_key, name)",
         "CREATE INDEX papers_search_year ON papers(search_id, year)",
         "CREATE INDEX papers_search_citations ON papers(search_id, citations)",
         "CREATE INDEX papers_search_source ON papers(search_id, source)",
         "CREATE INDEX papers_search_venue ON papers(search_id, venue_key, venue)",
     }},
    {13,
     {
         // Re-runs of a completed search, asked for or on an alert's schedule. A re-run is claimed
         // like a search (rerun_state, rerun_claim, rerun_lease_until by the database's clock) but
         // never changes the search's status. Times are seconds since 1970 by that clock:
         // last_rerun started the latest re-run, rerun_since is where the next one asks from (the
         // start of the last re-run every source answered), alert_next_run when an alert is due.
         "ALTER TABLE searches ADD COLUMN alert_every_days INTEGER",
         "ALTER TABLE searches ADD COLUMN alert_next_run BIGINT",
         "ALTER TABLE searches ADD COLUMN last_rerun BIGINT",
         "ALTER TABLE searches ADD COLUMN rerun_since BIGINT",
         "ALTER TABLE searches ADD COLUMN rerun_started BIGINT",
         "ALTER TABLE searches ADD COLUMN rerun_state TEXT NOT NULL DEFAULT 'idle'",
         "ALTER TABLE searches ADD COLUMN rerun_claim BIGINT NOT NULL DEFAULT 0",
         "ALTER TABLE searches ADD COLUMN rerun_lease_until BIGINT NOT NULL DEFAULT 0",
         "ALTER TABLE searches ADD COLUMN rerun_failures INTEGER NOT NULL DEFAULT 0",
         // Papers a re-run stored that the user has not marked seen, kept with the search so that
         // lists pay nothing for it.
         "ALTER TABLE searches ADD COLUMN new_results INTEGER NOT NULL DEFAULT 0",
         // Workers look only at searches with an alert or a re-run under way.
         "CREATE INDEX searches_alert_due ON searches(alert_next_run) WHERE alert_every_days IS NOT NULL",
         "CREATE INDEX searches_rerun_state ON searches(rerun_state) WHERE rerun_state <> 'idle'",
         "ALTER TABLE papers ADD COLUMN is_new INTEGER NOT NULL DEFAULT 0",
         "ALTER TABLE papers ADD COLUMN first_seen_at TEXT",
         "UPDATE papers SET first_seen_at = (SELECT COALESCE(s.completed_at, s.created_at) FROM searches s WHERE "
         "s.id = papers.search_id)",
         "CREATE INDEX papers_search_new ON papers(search_id, rank) WHERE is_new = 1",
         // Answer forms and archives made before hold neither key: made again when next asked for.
         "UPDATE papers SET answer = NULL",
         "DELETE FROM archives",
     }},
};

std::string expand(std::string sql, Backend backend) {
  auto replace = [&](const std::string& from, const std::string& to) {
    for (auto pos = sql.find(from); pos != std::string::npos; pos = sql.find(from, pos + to.size()))
      sql.replace(pos, from.size(), to);
  };
  replace("{{ID}}", backend == Backend::Postgres ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT");
  replace("{{REAL}}", backend == Backend::Postgres ? "DOUBLE PRECISION" : "REAL");
  return sql;
}

}  // namespace

void applyMigrations(soci::session& sql, Backend backend) {
  WriteTransaction tx(sql, backend);
  if (backend == Backend::Postgres) {
    // A migration of a large table, or the wait for another process's, may take longer than
    // the service allows an ordinary statement.
    sql << "SET LOCAL statement_timeout = 0";
    // Several service processes may start at once on one database.
    sql << "SELECT pg_advisory_xact_lock(7319001)";
  }
  sql << "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)";
  // Each migration not yet applied, whatever the highest applied one: migrations written side by
  // side may reach a database in either order.
  std::set<int> applied;
  soci::rowset<int> versions = (sql.prepare << "SELECT version FROM schema_migrations");
  for (int v : versions) applied.insert(v);
  for (const auto& m : kMigrations) {
    if (applied.count(m.version)) continue;
    for (const auto& stmt : m.statements) {
      std::string_view text = stmt;
      if (text.rfind("sqlite:", 0) == 0) {
        if (backend != Backend::Sqlite) continue;
        text.remove_prefix(7);
      } else if (text.rfind("postgres:", 0) == 0) {
        if (backend != Backend::Postgres) continue;
        text.remove_prefix(9);
      }
      sql << expand(std::string(text), backend);
    }
    int version = m.version;
    sql << "INSERT INTO schema_migrations (version, applied_at) VALUES (:v, CURRENT_TIMESTAMP)", soci::use(version);
  }
  tx.commit();
}

}  // namespace quillory
