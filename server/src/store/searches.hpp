// Searches, their papers and the job queue that the workers take searches from.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sources/paper.hpp"
#include "store/database.hpp"

namespace quillory {

using SourceErrors = std::vector<std::pair<std::string, std::string>>;

struct SearchRow {
  long long id = 0;
  long long userId = 0;
  std::string query;
  std::optional<std::string> context;
  std::optional<std::string> researcherNames;
  std::optional<int> yearStart;
  std::optional<int> yearEnd;
  int numResults = 100;
  std::string status = "pending";
  int totalResults = 0;
  int totalFound = 0;
  int duplicatesRemoved = 0;
  std::optional<std::string> authorFilter;
  std::optional<long long> minCitations;
  std::optional<std::string> excludeKeywords;
  std::string createdAt;
  std::optional<std::string> completedAt;
  std::optional<std::string> errorMessage;
  std::optional<std::string> sourcesUsed;
  // Source name -> why it delivered nothing for this search, in the sources' order.
  SourceErrors sourceErrors;
};

struct StoredPaper {
  Paper paper;
  int rank = 0;
};

struct SearchListing {
  std::vector<SearchRow> rows;
  long long total = 0;  // over all pages
};

struct UserSearchStats {
  long long total = 0;
  long long completed = 0;
  long long papers = 0;
};

class SearchStore {
 public:
  explicit SearchStore(Database& db) : db_(db) {}

  void create(SearchRow& row);
  // Only the owner's search: another user's id reads as missing.
  std::optional<SearchRow> get(long long id, long long userId);
  SearchListing list(long long userId, const std::optional<std::string>& status, bool newestFirst, int limit, int offset);
  long long count(long long userId, const std::optional<std::string>& status);
  bool remove(long long id, long long userId);
  std::vector<StoredPaper> papers(long long searchId, int limit, int offset);
  std::vector<StoredPaper> allPapers(long long searchId);
  UserSearchStats stats(long long userId);

  // Job queue. `claim` marks the oldest pending search (or one whose lease ran out) as processing.
  std::optional<SearchRow> claim(std::int64_t now, std::int64_t leaseUntil);
  // Puts every processing search back to pending: SQLite serves one process, so at its start
  // nothing can still be working on them.
  void requeueAllProcessing();
  void release(long long id);
  void setCounts(long long id, int totalFound, int duplicatesRemoved, const std::string& sourcesUsed,
                 const SourceErrors& sourceErrors);
  // Stores a batch and raises total_results; false when the search is gone or no longer ours.
  bool appendPapers(long long id, const std::vector<Paper>& batch, int firstRank, std::int64_t leaseUntil);
  void complete(long long id, const std::string& completedAt);
  void fail(long long id, const std::string& message, const std::string& completedAt, const SourceErrors& sourceErrors = {});

 private:
  Database& db_;
};

}  // namespace quillory
