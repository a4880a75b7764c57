// Re-runs of completed query searches: their alerts (a period in days), the queue of re-runs asked
// for or due, claimed like searches, and the store of what a re-run found. A re-run never changes
// a search's status; every write of one names its claim and does nothing once the claim is lost.
#pragma once
#include <optional>
#include <utility>
#include <vector>

#include "domain/paper.hpp"
#include "store/searches.hpp"

namespace quillory {

// A re-run as claimed: the search as it was read, the claim its writes name, and when it started
// by the database's clock.
struct RerunClaim {
  SearchRow search;
  long long claim = 0;
  long long started = 0;
  int failures = 0;  // earlier runs of it that could not be stored
};

// What a re-run found, stored in one transaction.
struct RerunOutcome {
  std::vector<Paper> added;                                // best first; stored as new papers
  std::vector<std::pair<long long, long long>> citations;  // a stored paper's number -> its fresher count
  SourceErrors errors;                                     // the sources that failed this run
  bool everySourceAnswered = false;                        // the next run may ask from this one's start
};

// Why a change of a search's alert or re-runs was refused.
enum class RerunRefusal { None, Missing, NotRerunnable, TooManyAlerts, Running };

class RerunStore {
 public:
  explicit RerunStore(SearchStore& searches) : searches_(searches), db_(searches.database()) {}

  // Sets or changes the alert of the user's completed query search: due `everyDays` periods of
  // `daySeconds` after now, or after its last re-run when it had an alert. A new alert is refused
  // past `maxPerUser` of the user's.
  RerunRefusal setAlert(long long id, long long userId, int everyDays, int daySeconds, int maxPerUser);
  // Turns the alert off; Missing for another user's search.
  RerunRefusal clearAlert(long long id, long long userId);
  // Queues a re-run of the user's completed query search now; Running while one is queued or runs.
  RerunRefusal requestRefresh(long long id, long long userId);
  // Marks every paper of the user's search seen.
  RerunRefusal markSeen(long long id, long long userId);

  // Claims a re-run asked for, a due alert, or one whose lease ran out (its process vanished),
  // leased for `leaseSeconds`.
  std::optional<RerunClaim> claim(int leaseSeconds);
  bool renew(long long id, long long claim, int leaseSeconds);
  // Hands a re-run back to the queue: at once (a stop), or after `delaySeconds`, counting a failure.
  bool release(long long id, long long claim, int delaySeconds = 0, bool failed = false);
  // Puts every running re-run back in the queue: SQLite serves one process, so at its start none
  // can still be at work.
  void requeueAllRunning();
  // Stores what the run found and ends it: its start becomes the last run, an alert's next run is
  // a period after it, and total_results and new_results grow by the papers added.
  bool finish(const RerunClaim& run, const RerunOutcome& outcome, int daySeconds, const PaperAnswerOf& answerOf);

 private:
  RerunRefusal whyNot(soci::session& sql, long long id, long long userId, bool refreshing);

  SearchStore& searches_;
  Database& db_;
};

}  // namespace quillory
