// A search's papers summed up by the database: per year, per set of sources, the leading venues
// and authors, citation quartiles and open access, without reading the papers themselves.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/paper.hpp"
#include "store/database.hpp"

namespace quillory {

struct NamedCount {
  std::string name;  // the spelling most papers of the folded name carry
  long long papers = 0;
};

struct SearchOverview {
  std::vector<std::pair<std::optional<int>, long long>> years;  // ascending; no year last
  // Papers per stored source list ("Crossref, OpenAlex"): one row per list as the papers carry it.
  std::vector<std::pair<std::string, long long>> sourceLists;
  std::vector<NamedCount> venues;  // at most kOverviewLeaders, most papers first
  std::vector<NamedCount> authors;
  long long papers = 0;
  long long withCitations = 0;
  long long openAccess = 0;
  std::optional<long long> minCitations, maxCitations;
  std::optional<double> q1, median, q3;
};

inline constexpr int kOverviewLeaders = 10;

SearchOverview readOverview(Database& db, long long searchId);

// Writes the folded authors of each paper stored, one row each (an author folded alike twice in
// one paper once), so that the overview counts papers per author, not names.
class AuthorKeyWriter {
 public:
  // `seq` is read at each write: the number of the paper being stored.
  AuthorKeyWriter(soci::session& sql, long long searchId, const long long& seq);
  void write(const Paper& paper);

 private:
  long long searchId_;
  long long seq_ = 0;
  const long long& currentSeq_;
  std::string key_, name_;
  soci::statement insert_;
};

}  // namespace quillory
