#include "store/source_store.hpp"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <stdexcept>
#include <vector>

#include "util/digest.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {

// Larger answers are not worth a row: a search asks for pages of a few hundred kilobytes.
constexpr std::size_t kLargestKept = 8u << 20;

// What a failed statement says, fit for the log: SOCI's own text adds the statement and every
// value bound to it (here a whole answer), and PostgreSQL's detail lines quote row values.
std::string failureText(const std::exception& e) {
  const auto* db = dynamic_cast<const soci::soci_error*>(&e);
  std::string text = db ? db->get_error_message() : e.what();
  text = text.substr(0, text.find('\n'));
  // SOCI puts its own words first: the function that met a SQLite error, or PostgreSQL's
  // "Cannot execute query. Fatal error. ERROR:  ".
  if (auto colon = text.find(": "); colon != std::string::npos && text.substr(0, colon).find("::") != std::string::npos)
    text.erase(0, colon + 2);
  if (auto pgError = text.rfind("ERROR:  "); pgError != std::string::npos) text.erase(0, pgError + 8);
  text = utf8Truncate(trim(text), 200);
  if (const auto* pg = dynamic_cast<const soci::postgresql_soci_error*>(&e))
    text += " (SQLSTATE " + pg->sqlstate() + ")";
  else if (const auto* lite = dynamic_cast<const soci::sqlite3_soci_error*>(&e))
    text += " (SQLite code " + std::to_string(lite->result()) + ")";
  return text;
}

// Runs a statement of the cache or the pacing; a failure leaves as an error whose text names no
// value, for callers that carry on without the store.
template <typename Work>
auto guarded(Work&& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    throw std::runtime_error(failureText(e));
  }
}

}  // namespace

std::optional<std::string> SourceAnswerStore::find(const std::string& key, const std::string& source) {
  std::string body;
  bool found = false;
  try {
    guarded([&] {
      Session sql(db_);
      long long since = nowSeconds() - keepSeconds_;
      sql << "SELECT body FROM source_answers WHERE key = :k AND fetched_at >= :since", soci::use(key),
          soci::use(since), soci::into(body);
      found = sql.got_data();
    });
  } catch (...) {
    ++misses_;
    throw;
  }
  auto bytes = found ? fromBase64(body) : std::nullopt;
  if (!bytes) {
    ++misses_;
    return std::nullopt;
  }
  ++hits_;
  serviceLog().info("{} {}: answer reused from the cache", isoNow(), source);
  return bytes;
}

void SourceAnswerStore::keep(const std::string& key, const std::string& source, const std::string& body) {
  if (body.size() > kLargestKept) return;
  guarded([&] {
    Session sql(db_);
    long long now = nowSeconds();
    // Answers need not be valid text, which PostgreSQL would refuse: kept in base64 on both.
    auto text = toBase64(body);
    sql << "INSERT INTO source_answers (key, source, fetched_at, body) VALUES (:k, :s, :t, :b) "
           "ON CONFLICT (key) DO UPDATE SET source = excluded.source, fetched_at = excluded.fetched_at, body = "
           "excluded.body",
        soci::use(key), soci::use(source), soci::use(now), soci::use(text);
    // Expired answers go now and then, by whichever process keeps the hundredth.
    if (++kept_ % 100 == 1) {
      long long cutoff = now - keepSeconds_;
      sql << "DELETE FROM source_answers WHERE fetched_at < :c", soci::use(cutoff);
    }
  });
}

std::optional<std::chrono::milliseconds> SourcePacingStore::reserve(const std::string& source, long intervalMs,
                                                                    std::chrono::milliseconds longestWait) {
  return guarded([&]() -> std::optional<std::chrono::milliseconds> {
    Session sql(db_);
    long long interval = intervalMs, longest = longestWait.count(), wait = 0;
    // One statement takes the row's lock and books the slot after the last one (or now), unless
    // that slot lies beyond `longest`: then the row is left as it was and no row comes back.
    // Slots are times of the database's clock, the one clock every process shares; now() is the
    // statement's start, so the wait returned is, if anything, longer than needed.
    static const std::string statement = [] {
      const std::string now = "(extract(epoch FROM now()) * 1000)::bigint";
      return "INSERT INTO source_pacing AS p (source, next_ms) VALUES (:s, " + now +
             " + :iv) ON CONFLICT (source) DO UPDATE SET next_ms = GREATEST(p.next_ms, " + now +
             ") + :iv2 WHERE p.next_ms <= " + now + " + :longest RETURNING next_ms - :iv3 - " + now;
    }();
    sql << statement, soci::use(source), soci::use(interval), soci::use(interval), soci::use(longest),
        soci::use(interval), soci::into(wait);
    if (!sql.got_data()) return std::nullopt;
    return std::chrono::milliseconds(std::max(0LL, wait));
  });
}

}  // namespace quillory
