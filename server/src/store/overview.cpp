#include "store/overview.hpp"

#include <cmath>
#include <string>

namespace quillory {

namespace {

// The leading folded names of one grouping and each one's most common spelling, in one pass of
// the index that holds (search_id, key, spelling): papers per spelling, summed per key.
std::string leadersSql(const char* table, const char* key, const char* spelling, const char* where) {
  return std::string("SELECT name, total FROM (SELECT ") + spelling +
         " AS name, CAST(SUM(COUNT(*)) OVER (PARTITION BY " + key + ") AS BIGINT) AS total, " + key +
         " AS grouped, ROW_NUMBER() OVER (PARTITION BY " + key + " ORDER BY COUNT(*) DESC, " + spelling +
         ") AS pick FROM " + table + " WHERE search_id = :id" + where + " GROUP BY " + key + ", " + spelling +
         ") AS spellings WHERE pick = 1 ORDER BY total DESC, grouped LIMIT " + std::to_string(kOverviewLeaders);
}

std::vector<NamedCount> leaders(soci::session& sql, const std::string& query, long long searchId) {
  std::vector<NamedCount> out;
  NamedCount row;
  soci::statement st = (sql.prepare << query, soci::use(searchId), soci::into(row.name), soci::into(row.papers));
  st.execute();
  while (st.fetch()) out.push_back(row);
  return out;
}

// The value at fraction `p` of the n sorted counts, interpolated between the two nearest ranks
// (position (n - 1) * p, the method of most spreadsheets and numpy's default).
std::optional<double> quantile(soci::session& sql, long long searchId, long long n, double p) {
  if (n == 0) return std::nullopt;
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
  if (values.size() < 2) return low;
  return low + (position - static_cast<double>(below)) * (static_cast<double>(values[1]) - low);
}

}  // namespace

SearchOverview readOverview(Database& db, long long searchId) {
  Session sql(db);
  SearchOverview o;
  {
    long long year = 0, n = 0;
    soci::statement st = (sql.prepare << "SELECT CAST(COALESCE(year, -1) AS BIGINT), COUNT(*) FROM papers WHERE "
                                         "search_id = :id GROUP BY year ORDER BY year",
                          soci::use(searchId), soci::into(year), soci::into(n));
    st.execute();
    std::optional<long long> unknown;
    while (st.fetch()) {
      if (year < 0) unknown = n;
      else o.years.emplace_back(static_cast<int>(year), n);
    }
    if (unknown) o.years.emplace_back(std::nullopt, *unknown);
  }
  {
    std::string list;
    long long n = 0;
    soci::statement st = (sql.prepare << "SELECT source, COUNT(*) FROM papers WHERE search_id = :id GROUP BY source",
                          soci::use(searchId), soci::into(list), soci::into(n));
    st.execute();
    while (st.fetch()) o.sourceLists.emplace_back(list, n);
  }
  o.venues = leaders(sql, leadersSql("papers", "venue_key", "venue", " AND venue_key IS NOT NULL"), searchId);
  o.authors = leaders(sql, leadersSql("paper_authors", "author_key", "name", ""), searchId);

  long long minimum = 0, maximum = 0;
  soci::indicator minInd = soci::i_null, maxInd = soci::i_null;
  sql << "SELECT COUNT(*), COUNT(citations), MIN(citations), MAX(citations), COUNT(NULLIF(pdf_url, '')) FROM papers "
         "WHERE search_id = :id",
      soci::use(searchId), soci::into(o.papers), soci::into(o.withCitations), soci::into(minimum, minInd),
      soci::into(maximum, maxInd), soci::into(o.openAccess);
  if (minInd == soci::i_ok) o.minCitations = minimum;
  if (maxInd == soci::i_ok) o.maxCitations = maximum;
  o.q1 = quantile(sql, searchId, o.withCitations, 0.25);
  o.median = quantile(sql, searchId, o.withCitations, 0.5);
  o.q3 = quantile(sql, searchId, o.withCitations, 0.75);
  return o;
}

}  // namespace quillory
