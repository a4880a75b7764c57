/*
 * Turns each request on a saved search into one store call, throws an HTTP error if the store
 * refuses, and otherwise reads the row back so the answer shows the search after the change.
 */
#include "jobs/alert_service.hpp"

#include <fmt/format.h>

#include "util/api_error.hpp"

namespace quillory {

// Runs after the change, so a search gone by then gives 404 although the store accepted it.
SearchRow AlertService::current(long long userId, long long id) {
  auto row = searches_.get(id, userId);
  if (!row) throw ApiError(404, "Search not found");
  return *row;
}

// Returns only for None. `what` ends the NotRerunnable sentence, as in "Only a completed query
// search can be refreshed"; other refusals ignore it.
void AlertService::refuse(RerunRefusal refusal, const char* what) {
  switch (refusal) {
    case RerunRefusal::None: return;
    case RerunRefusal::Missing: throw ApiError(404, "Search not found");
    case RerunRefusal::NotRerunnable: throw ApiError(422, fmt::format("Only a completed query search {}", what));
    case RerunRefusal::TooManyAlerts:
      throw ApiError(
          422, fmt::format("At most {} searches may have an alert; turn one off first", config_.maxAlertsPerUser));
    case RerunRefusal::Running: throw ApiError(409, "This search is being updated already; try again once it is done");
  }
}

SearchRow AlertService::setAlert(long long userId, long long id, std::optional<long long> everyDays) {
  // The empty case comes first because the other tests dereference the value.
  if (!everyDays || (*everyDays != 1 && *everyDays != 7 && *everyDays != 30))
    throw ApiError(400, "'every_days' must be 1, 7 or 30");
  refuse(reruns_.setAlert(id, userId, static_cast<int>(*everyDays), config_.alertDaySeconds, config_.maxAlertsPerUser),
         "can have an alert");
  // A changed period may make the alert due at once: no need to wait for the next check.
  if (wake_) wake_();
  return current(userId, id);
}

SearchRow AlertService::clearAlert(long long userId, long long id) {
  refuse(reruns_.clearAlert(id, userId), "");
  return current(userId, id);
}

SearchRow AlertService::refresh(long long userId, long long id) {
  refuse(reruns_.requestRefresh(id, userId), "can be refreshed");
  // Calling an empty std::function would throw, after the refresh was already accepted.
  if (wake_) wake_();
  return current(userId, id);
}

SearchRow AlertService::markSeen(long long userId, long long id) {
  refuse(reruns_.markSeen(id, userId), "");
  return current(userId, id);
}

}  // namespace quillory
