/*
 * Builds one search's summary from aggregate queries run one after another on a single session.
 * The pass over the years goes first: its paper total ends the work early for an empty search, and
 * its count of papers with citations is the n from which the quartiles work out their positions.
 * Venue leaders are then read from papers, author leaders from paper_authors, the table
 * AuthorKeyWriter fills through one prepared insert while papers are being stored.
 */
#include "store/overview.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "util/fold.hpp"
#include "util/text.hpp"

namespace quillory {

namespace {

// Folded keys are compared byte by byte on both databases, whatever PostgreSQL's collation.
const char* byteOrder(Backend backend) { return backend == Backend::Postgres ? " COLLATE \"C\"" : ""; }

// The leading folded names of one grouping (a hash aggregate over the keys alone), then the
// spellings of those few keys only, read from the index on (search_id, key, spelling).
std::vector<NamedCount> leaders(soci::session& sql, Backend backend, const std::string& table, const std::string& key,
                                const std::string& spelling, long long searchId) {
  // Keeps the ranking, since the second query returns its rows in no set order.
  std::vector<std::pair<std::string, long long>> top;
  {
    std::string k;
    long long n = 0;
    // The key breaks ties, so that which of several equally common names falls inside the limit
    // does not vary between runs or databases.
    soci::statement st = (sql.prepare << "SELECT " + key + ", COUNT(*) FROM " + table + " WHERE search_id = :id AND " +
                                             key + " IS NOT NULL GROUP BY " + key + " ORDER BY COUNT(*) DESC, " + key +
                                             byteOrder(backend) + " LIMIT " + std::to_string(kOverviewLeaders),
                          soci::use(searchId), soci::into(k), soci::into(n));
    // Executes without fetching; with execute(true) the first row would already be consumed and
    // the loop would miss it.
    st.execute();
    while (st.fetch()) top.emplace_back(k, n);
  }
  if (top.empty()) return {};
  std::string in;
  // Three keys give ":k0, :k1, :k2": only numbers enter the SQL text, the keys themselves are
  // bound.
  for (std::size_t i = 0; i < top.size(); ++i) in += (i ? ", :k" : ":k") + std::to_string(i);
  std::string k, name;
  long long n = 0;
  auto prep =
      (sql.prepare << "SELECT " + key + ", " + spelling + ", COUNT(*) FROM " + table + " WHERE search_id = :id AND " +
                          key + " IN (" + in + ") GROUP BY " + key + ", " + spelling,
       soci::use(searchId));
  // Binds by reference into top, which must stay unchanged until the statement has run. The keys
  // follow searchId, in placeholder order.
  for (auto& [topKey, papers] : top) prep, soci::use(topKey);
  prep, soci::into(k), soci::into(name), soci::into(n);
  soci::statement st(prep);
  st.execute();
  // The most common spelling of each key; of equally common ones, the first in byte order.
  std::map<std::string, std::pair<std::string, long long>> best;
  while (st.fetch()) {
    auto [it, fresh] = best.try_emplace(k, name, n);
    // With "Nature" and "NATURE" at 5 papers each, "NATURE" wins whichever row comes first, as 'A'
    // sorts before 'a'.
    if (!fresh && (n > it->second.second || (n == it->second.second && name < it->second.first)))
      it->second = {name, n};
  }
  std::vector<NamedCount> out;
  // The count is the whole key's, not the chosen spelling's: spellings with 6 and 4 rows give the
  // first one's name with 10.
  for (const auto& [topKey, papers] : top) out.push_back(NamedCount{best[topKey].first, papers});
  return out;
}

// The value at fraction `p` of the n sorted counts, interpolated between the two nearest ranks
// (position (n - 1) * p, as PostgreSQL's percentile_cont), read from the index on citations.
std::optional<double> quantile(soci::session& sql, long long searchId, long long n, double p) {
  if (n == 0) return std::nullopt;
  // For n = 4 and p = 0.25 the position is 0.75, so ranks 0 and 1 are read; counts of 10 and 20
  // there give 10 + 0.75 * 10 = 17.5.
  double position = static_cast<double>(n - 1) * p;
  long long below = static_cast<long long>(std::floor(position));
  std::vector<long long> values;
  long long value = 0;
  soci::statement st = (sql.prepare << "SELECT citations FROM papers WHERE search_id = :id AND citations IS NOT NULL "
                                       "ORDER BY citations LIMIT 2 OFFSET :o",
                        soci::use(searchId), soci::use(below), soci::into(value));
  st.execute();
  while (st.fetch()) values.push_back(value);
  if (values.empty()) return std::nullopt;
  double low = static_cast<double>(values[0]);
  // A single count is its own quartile, with no upper neighbour to interpolate towards.
  if (values.size() < 2) return low;
  return low + (position - static_cast<double>(below)) * (static_cast<double>(values[1]) - low);
}

void readQuartiles(soci::session& sql, Backend backend, long long searchId, SearchOverview& o) {
  // Without any counts percentile_cont yields NULL, which SOCI cannot put into a plain double
  // without an indicator.
  if (o.withCitations == 0) return;
  if (backend == Backend::Postgres) {
    // One sort of the counts for all three, in the database.
    double q1 = 0, median = 0, q3 = 0;
    sql << "SELECT percentile_cont(0.25) WITHIN GROUP (ORDER BY citations), percentile_cont(0.5) WITHIN GROUP (ORDER "
           "BY citations), percentile_cont(0.75) WITHIN GROUP (ORDER BY citations) FROM papers WHERE search_id = :id",
        soci::use(searchId), soci::into(q1), soci::into(median), soci::into(q3);
    o.q1 = q1;
    o.median = median;
    o.q3 = q3;
    return;
  }
  o.q1 = quantile(sql, searchId, o.withCitations, 0.25);
  o.median = quantile(sql, searchId, o.withCitations, 0.5);
  o.q3 = quantile(sql, searchId, o.withCitations, 0.75);
}

// Papers per year and, summed over the years, the citation and PDF counts: one pass.
void readYears(soci::session& sql, long long searchId, SearchOverview& o) {
  long long year = 0, n = 0, cited = 0, lowest = 0, highest = 0, pdfs = 0;
  // MIN and MAX are NULL for a year in which no paper has a citation count, so both need
  // indicators.
  soci::indicator lowInd = soci::i_null, highInd = soci::i_null;
  soci::statement st =
      (sql.prepare << "SELECT CAST(COALESCE(year, -1) AS BIGINT), COUNT(*), COUNT(citations), MIN(citations), "
                      "MAX(citations), COUNT(NULLIF(pdf_url, '')) FROM papers WHERE search_id = :id GROUP BY year "
                      "ORDER BY year",
       soci::use(searchId), soci::into(year), soci::into(n), soci::into(cited), soci::into(lowest, lowInd),
       soci::into(highest, highInd), soci::into(pdfs));
  st.execute();
  // Held back until the loop ends, because databases differ on whether NULL sorts first or last.
  std::optional<long long> unknown;
  while (st.fetch()) {
    if (year < 0) unknown = n;
    else o.years.emplace_back(static_cast<int>(year), n);
    o.papers += n;
    o.withCitations += cited;
    o.openAccess += pdfs;
    // The first year with a count seeds the minimum through value_or; later years can only lower
    // it.
    if (lowInd == soci::i_ok) o.minCitations = std::min(o.minCitations.value_or(lowest), lowest);
    if (highInd == soci::i_ok) o.maxCitations = std::max(o.maxCitations.value_or(highest), highest);
  }
  if (unknown) o.years.emplace_back(std::nullopt, *unknown);
}

}  // namespace

SearchOverview readOverview(Database& db, long long searchId) {
  Session sql(db);
  SearchOverview o;
  readYears(sql, searchId, o);
  if (o.papers == 0) return o;
  {
    std::string list;
    long long n = 0;
    soci::statement st = (sql.prepare << "SELECT source, COUNT(*) FROM papers WHERE search_id = :id GROUP BY source",
                          soci::use(searchId), soci::into(list), soci::into(n));
    st.execute();
    while (st.fetch()) o.sourceLists.emplace_back(list, n);
  }
  o.venues = leaders(sql, db.backend(), "papers", "venue_key", "venue", searchId);
  o.authors = leaders(sql, db.backend(), "paper_authors", "author_key", "name", searchId);
  readQuartiles(sql, db.backend(), searchId, o);
  return o;
}

// The insert is prepared once and bound to the members by reference, so write() only has to change
// their values. The caller's seq must outlive the writer.
AuthorKeyWriter::AuthorKeyWriter(soci::session& sql, long long searchId, const long long& seq)
    : searchId_(searchId),
      currentSeq_(seq),
      insert_(
          (sql.prepare << "INSERT INTO paper_authors (search_id, seq, author_key, name) VALUES (:sid, :seq, :k, :n)",
           soci::use(searchId_), soci::use(seq_), soci::use(key_), soci::use(name_))) {}

void AuthorKeyWriter::write(const Paper& paper) {
  // Copied because the statement is bound to seq_, not to the caller's variable.
  seq_ = currentSeq_;
  std::vector<std::string> seen;
  for (const auto& author : paper.authors) {
    name_ = utf8Sanitise(author);
    key_ = foldForMatch(name_);
    // Names with an empty key are skipped; of two names folding alike, the first one's spelling is
    // stored.
    if (key_.empty() || std::find(seen.begin(), seen.end(), key_) != seen.end()) continue;
    seen.push_back(key_);
    insert_.execute(true);
  }
}

}  // namespace quillory
