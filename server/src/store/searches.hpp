// Searches, their papers and the job queue that the workers take searches from.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/paper.hpp"
#include "store/database.hpp"
#include "store/overview.hpp"

namespace quillory {

using SourceErrors = std::vector<std::pair<std::string, std::string>>;
// Source name -> the records it returned before merging, in the sources' order.
using SourceCounts = std::vector<std::pair<std::string, long long>>;

// A user's screening decision on one paper: "include", "exclude" or "maybe".
struct Screening {
  std::string decision;
  std::optional<std::string> reason;
  std::string decidedAt;
};

// Which papers a results page or an archive holds, by their screening decision.
enum class DecisionFilter { All, Include, Exclude, Maybe, Undecided };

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
  // Empty for searches run before the service counted each source's records.
  SourceCounts sourceCounts;
  // Raised by every change of a decision on its papers: what a kept archive was made from.
  long long screeningVersion = 0;
  // "query", or "snowball": a search whose seeds are papers of the search `parentId` (their ids
  // there), followed in `direction` ("backward", "forward" or "both").
  std::string kind = "query";
  std::optional<long long> parentId;
  std::optional<std::string> direction;
  std::vector<long long> seedIds;
  bool includeKnown = false;  // a snowball keeps the papers its parent holds
  // Each source asked, as the JSON array the status answer gives: [{"name", "state", "found"}].
  std::string sourceStates = "[]";
  // The claim a worker's run holds (set by `claim` only): every write of the run names it.
  long long claim = 0;
  // Runs before this one that could not store the search (set by `claim` only).
  int storeFailures = 0;
  // Re-runs (store/reruns.hpp): the alert's period, none without an alert, and times in seconds
  // since 1970 by the database's clock: when the alert is due, when the latest re-run started,
  // and where the next one asks the sources from.
  std::optional<int> alertEveryDays;
  std::optional<long long> alertNextRun;
  std::optional<long long> lastRerun;
  std::optional<long long> rerunSince;
  int newResults = 0;     // papers re-runs stored that the user has not marked seen
  bool updating = false;  // a re-run is asked for or running
};

struct StoredPaper {
  Paper paper;
  int rank = 0;  // its place in the results order, from 1
  // Its number within its search, from 1, given when it is stored and never given again: the
  // paper's "id" in every answer and what export selections name it by.
  long long id = 0;
  std::optional<Screening> screening;
  bool isNew = false;       // stored by a re-run and not marked seen since
  std::string firstSeenAt;  // when it was stored
};

using PaperAnswerOf = std::function<std::string(const StoredPaper&)>;

// A completed search's archive as kept: the ZIP in base64 and the digest that names it.
struct StoredArchive {
  std::string etag;
  std::string body;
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
  SearchListing list(long long userId, const std::optional<std::string>& status, bool newestFirst, int limit,
                     int offset);
  // The same rows handed to `each` as they are read, each valid only during its call: no row is
  // copied. Gives the total over all pages.
  long long listEach(long long userId, const std::optional<std::string>& status, bool newestFirst, int limit,
                     int offset, const std::function<void(const SearchRow&)>& each);
  long long count(long long userId, const std::optional<std::string>& status);
  bool remove(long long id, long long userId);
  // Whether the database holds a search of this id, whoever's.
  bool exists(long long id);
  // `onlyNew`: only the papers re-runs stored that are not marked seen.
  std::vector<StoredPaper> papers(long long searchId, int limit, int offset,
                                  DecisionFilter filter = DecisionFilter::All, bool onlyNew = false);
  std::vector<StoredPaper> allPapers(long long searchId, DecisionFilter filter = DecisionFilter::All);
  // The papers the filter keeps; the whole search's are counted in total_results.
  long long countPapers(long long searchId, DecisionFilter filter, bool onlyNew = false);
  // The numbers of a search's papers, ascending.
  std::vector<long long> paperIds(long long searchId);
  // Each paper's answer form as stored with it, in rank order; `answerOf` shapes those stored
  // without one.
  std::vector<std::string> paperAnswers(long long searchId, int limit, int offset, const PaperAnswerOf& answerOf,
                                        DecisionFilter filter = DecisionFilter::All, bool onlyNew = false);
  std::optional<StoredArchive> archive(long long searchId);
  // The kept archive's ETag alone, without reading its bytes.
  std::optional<std::string> archiveEtag(long long searchId);
  // Kept once: a second call for the same search changes nothing, and neither does one whose
  // papers were screened anew since `screeningVersion`, the version the archive was made from.
  void keepArchive(long long searchId, const StoredArchive& archive, long long screeningVersion);
  UserSearchStats stats(long long userId);
  SearchOverview overview(long long searchId) { return readOverview(db_, searchId); }

  // Job queue. `claim` marks a pending search (or one whose lease ran out) as processing, leased
  // for `leaseSeconds`, and hands out a new claim number. Searches are taken user by user: the
  // oldest search of the user whose search started least recently, skipping `busyUsers`. Leases
  // are told by the database's clock, which every process sharing it reads alike.
  // Every write below takes the run's claim and does nothing (returning false) when the search is
  // no longer processing under that claim: taken over by another run, finished, or deleted. A
  // completed or failed search is never written again.
  std::optional<SearchRow> claim(int leaseSeconds, const std::vector<long long>& busyUsers = {});
  // Puts every processing search back to pending: SQLite serves one process, so at its start
  // nothing can still be working on them.
  void requeueAllProcessing();
  bool renew(long long id, long long claim, int leaseSeconds);
  bool release(long long id, long long claim);
  // Puts a search whose run could not store it back in the queue, to be taken up again after
  // `delaySeconds`, and counts the failure.
  bool retryLater(long long id, long long claim, int delaySeconds);
  // Records what the sources found and starts the papers afresh.
  bool setCounts(long long id, long long claim, int totalFound, int duplicatesRemoved, const std::string& sourcesUsed,
                 const SourceErrors& sourceErrors, const SourceCounts& sourceCounts = {});
  // Stores a batch, numbering its papers after the search's last number, and raises
  // total_results. With `answerOf`, each paper's answer form is stored beside it.
  bool appendPapers(long long id, long long claim, const std::vector<Paper>& batch, int firstRank, int leaseSeconds,
                    const PaperAnswerOf& answerOf = {});
  // The sources' progress as JSON text (see SearchRow::sourceStates).
  bool setSourceStates(long long id, long long claim, const std::string& states);
  bool complete(long long id, long long claim, const std::string& completedAt);
  bool fail(long long id, long long claim, const std::string& message, const std::string& completedAt,
            const SourceErrors& sourceErrors = {});

  Database& database() { return db_; }

 private:
  Database& db_;
};

}  // namespace quillory
