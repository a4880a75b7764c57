#include "jobs/source_progress.hpp"

#include <nlohmann/json.hpp>

#include "store/database.hpp"
#include "util/log.hpp"
#include "util/time.hpp"

namespace quillory {

std::vector<const SourceInfo*> sourcesAsked(const Config& config, bool links) {
  std::vector<const SourceInfo*> asked;
  for (const auto& info : sourceRegistry())
    if (info.make && config.sources.at(info.id).enabled && (!links || info.followsLinks)) asked.push_back(&info);
  return asked;
}

namespace {

nlohmann::ordered_json stateJson(const std::string& name, const char* state, std::size_t found) {
  return {{"name", name}, {"state", state}, {"found", found}};
}

}  // namespace

std::string waitingStates(const std::vector<const SourceInfo*>& asked) {
  auto out = nlohmann::ordered_json::array();
  for (const auto* info : asked) out.push_back(stateJson(info->displayName, "waiting", 0));
  return out.dump();
}

SourceProgress::SourceProgress(SearchStore& store, long long searchId, long long claim,
                               const std::vector<const SourceInfo*>& asked)
    : store_(store), searchId_(searchId), claim_(claim) {
  for (const auto* info : asked) entries_.push_back(Entry{info->displayName});
}

void SourceProgress::set(std::size_t i, const char* state, std::size_t found) {
  std::lock_guard lock(mutex_);
  entries_.at(i).state = state;
  entries_.at(i).found = found;
  auto out = nlohmann::ordered_json::array();
  for (const auto& e : entries_) out.push_back(stateJson(e.name, e.state, e.found));
  try {
    // Fenced like every write of the run; a run that lost its search writes nothing here either.
    store_.setSourceStates(searchId_, claim_, out.dump());
  } catch (const std::exception& e) {
    // Progress is for the eye: the search goes on, and the next change writes it again.
    serviceLog().warn("{} search {}: the sources' progress could not be written: {}", isoNow(), searchId_,
                      loggableError(e));
  }
}

}  // namespace quillory
