// Searches as the API offers them: validation, the daily quota, listing, results and removal.
// The work itself is done by the WorkerPool, which takes pending searches from the database.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.hpp"
#include "archive/archive_cache.hpp"
#include "auth/account_service.hpp"
#include "config.hpp"
#include "store/overview.hpp"
#include "store/screening.hpp"
#include "store/searches.hpp"
#include "store/users.hpp"

namespace quillory {

struct NewSearch {
  std::string query;
  std::optional<std::string> context;
  std::optional<std::string> researcherNames;
  std::optional<long long> yearStart;
  std::optional<long long> yearEnd;
  std::optional<long long> numResults;
  std::optional<std::string> authorFilter;
  std::optional<long long> minCitations;
  std::optional<std::string> excludeKeywords;
};

// A snowball as asked for: which links to follow from which papers of a completed search.
struct NewSnowball {
  std::optional<std::string> direction;
  std::optional<std::vector<long long>> paperIds;  // none: every paper of the search
  std::optional<long long> numResults;
  bool includeKnown = false;
};

// A screening decision as asked for: a decision of nothing clears the paper's.
struct NewDecision {
  std::optional<std::string> decision;
  std::optional<std::string> reason;
};

// The longest reason a decision may carry, in characters.
inline constexpr long kMaxReasonChars = 200;

// The papers a results page or an archive holds by the `decision` parameter's value ("include",
// "exclude", "maybe" or "undecided"); 400 for any other.
ArchiveChoice decisionChoice(std::string_view value);

// Seeds one snowball may follow from.
inline constexpr std::size_t kMostSeeds = 200;

struct SearchPage {
  std::vector<SearchRow> searches;
  long long total = 0;
};

class SearchService {
 public:
  SearchService(SearchStore& searches, UserStore& users, AccountService& accounts, ArchiveCache& archives,
                const Config& config, std::function<void()> wakeWorkers)
      : searches_(searches),
        users_(users),
        accounts_(accounts),
        archives_(archives),
        config_(config),
        wake_(std::move(wakeWorkers)) {}

  SearchRow create(long long userId, const NewSearch& request);
  // A snowball from the completed search `parentId`, queued like a search and counted as one.
  // Throws 400 for a bad direction or number, 404 as `get` does, and 422 for a parent that is not
  // completed, unknown paper ids (named) or more than kMostSeeds seeds.
  SearchRow createSnowball(long long userId, long long parentId, const NewSnowball& request);
  SearchPage list(long long userId, int page, int perPage, const std::optional<std::string>& status, bool newestFirst);
  // The same page as answer text, written as its rows are read.
  std::string listText(long long userId, int page, int perPage, const std::optional<std::string>& status,
                       bool newestFirst);
  // Throws 404 for a missing search and for another user's search alike.
  SearchRow get(long long userId, long long id);
  std::vector<StoredPaper> papers(long long userId, long long id, int page, int perPage);
  // A page of results as answer text: the papers' stored forms joined, nothing rebuilt.
  // With a filter, only the papers it keeps, and "total" counts those.
  // With `onlyNew`, only the papers re-runs stored that are not marked seen.
  std::string resultsPageText(long long userId, long long id, int page, int perPage,
                              DecisionFilter filter = DecisionFilter::All, bool onlyNew = false);
  void remove(long long userId, long long id);
  // The ZIP archive of a completed search, made once; 409 for any other status.
  std::shared_ptr<const ArchiveFile> archive(long long userId, long long id, const ArchiveChoice& choice = {});
  // The same when it is at hand in memory (no work to answer with it); nothing otherwise, for
  // the caller to ask `archive` away from the HTTP threads. Throws as `archive` does.
  std::shared_ptr<const ArchiveFile> archiveAtHand(long long userId, long long id, const ArchiveChoice& choice = {});
  // A completed search's papers in one format, as the archive's file of that format holds them:
  // every paper in the results order, or those `paperIds` names, in its order. Throws 400 naming
  // the ids the search does not hold, 404 as `get` does and 409 for any status but completed.
  std::string exportText(long long userId, long long id, const PaperFormat& format,
                         const std::optional<std::vector<long long>>& paperIds);
  UserSearchStats stats(long long userId) { return searches_.stats(userId); }
  // Records a decision on one paper of a completed search and gives the paper as it now is.
  // Throws 400 for an unknown decision or a reason too long, 404 for another user's search or
  // an unknown paper, and 409 for a search not completed.
  StoredPaper decide(long long userId, long long id, long long paperId, const NewDecision& request);
  // The PRISMA flow of a completed search; throws as `decide` does.
  PrismaCounts prisma(long long userId, long long id);
  // The aggregates of a search's stored papers, in whatever state it is; 404 as `get` does.
  SearchOverview overview(long long userId, long long id);

 private:
  // The daily quota, then the queue: the one way in for searches and snowballs alike.
  void enqueue(long long userId, SearchRow& row);

  SearchStore& searches_;
  UserStore& users_;
  AccountService& accounts_;
  ArchiveCache& archives_;
  const Config& config_;
  std::function<void()> wake_;
  ScreeningStore screening_{searches_.database()};
};

}  // namespace quillory
