#include "store/source_store.hpp"

#include <vector>

#include "util/digest.hpp"
#include "util/log.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {

// Larger answers are not worth a row: a search asks for pages of a few hundred kilobytes.
constexpr std::size_t kLargestKept = 8u << 20;

}  // namespace

std::optional<std::string> SourceAnswerStore::find(const std::string& key, const std::string& source) {
  Session sql(db_);
  std::string body;
  long long since = nowSeconds() - keepSeconds_;
  sql << "SELECT body FROM source_answers WHERE key = :k AND fetched_at >= :since", soci::use(key), soci::use(since),
      soci::into(body);
  if (!sql.got_data()) {
    ++misses_;
    return std::nullopt;
  }
  auto bytes = fromBase64(body);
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
}

std::chrono::system_clock::time_point SourcePacingStore::reserve(const std::string& source, long intervalMs) {
  Session sql(db_);
  const long long now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  long long interval = intervalMs, start = now;
  // One statement takes the row's lock, books the slot after the last one (or now) and returns it.
  sql << "INSERT INTO source_pacing (source, next_ms) VALUES (:s, :first) ON CONFLICT (source) DO UPDATE SET next_ms = "
         "(CASE WHEN source_pacing.next_ms > :now THEN source_pacing.next_ms ELSE :now2 END) + :iv RETURNING next_ms - "
         ":iv2",
      soci::use(source), soci::use(now + interval), soci::use(now), soci::use(now), soci::use(interval),
      soci::use(interval), soci::into(start);
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(start));
}

}  // namespace quillory
