// Alerts and re-runs as the API offers them: the checks of each request, then the store, and the
// search as it now is.
#pragma once
#include <functional>
#include <optional>

#include "config.hpp"
#include "store/reruns.hpp"
#include "store/searches.hpp"

namespace quillory {

class AlertService {
 public:
  AlertService(SearchStore& searches, RerunStore& reruns, const Config& config, std::function<void()> wakeWorkers)
      : searches_(searches), reruns_(reruns), config_(config), wake_(std::move(wakeWorkers)) {}

  // Sets the alert of a completed query search. Throws 400 for a period other than 1, 7 or 30
  // days, 404 for another user's search, 422 for a search that is not a completed query search
  // or past --max-alerts-per-user.
  SearchRow setAlert(long long userId, long long id, std::optional<long long> everyDays);
  // Turns the alert off (none is fine); 404 for another user's search.
  SearchRow clearAlert(long long userId, long long id);
  // Queues a re-run now; 404 and 422 as setAlert, 409 while a re-run is queued or running.
  SearchRow refresh(long long userId, long long id);
  // Marks every paper seen; 404 for another user's search.
  SearchRow markSeen(long long userId, long long id);

 private:
  SearchRow current(long long userId, long long id);
  void refuse(RerunRefusal refusal, const char* what);

  SearchStore& searches_;
  RerunStore& reruns_;
  const Config& config_;
  std::function<void()> wake_;
};

}  // namespace quillory
