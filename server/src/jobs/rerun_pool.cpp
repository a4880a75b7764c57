#include "jobs/rerun_pool.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <future>
#include <map>
#include <set>

#include "jobs/ranking.hpp"
#include "jobs/search_filters.hpp"
#include "jobs/source_progress.hpp"
#include "merging/grouping.hpp"
#include "merging/merge.hpp"
#include "merging/profile.hpp"
#include "records.hpp"
#include "sources/source.hpp"
#include "store/database.hpp"
#include "util/log.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {
// A re-run asks each source for about one page: what arrived since the last run is seldom more.
constexpr int kRerunPage = 100;
constexpr int kMostStoreFailures = 5;
constexpr int kFirstRetrySeconds = 5;

std::string describe(const SourceErrors& errors) {
  std::vector<std::string> named;
  for (const auto& [name, reason] : errors) named.push_back(name + ": " + reason);
  return fmt::format("{}", fmt::join(named, "; "));
}

// Where a re-run asks from: the start of the last re-run every source answered, or else the end
// of the search itself.
std::int64_t sinceOf(const RerunClaim& run) {
  const auto& s = run.search;
  if (s.rerunSince) return *s.rerunSince;
  return parseIsoTime(s.completedAt.value_or("")).value_or(run.started);
}

}  // namespace

RerunOutcome weighAgainstStored(std::vector<Paper> ranked, const std::vector<StoredPaper>& stored) {
  // The stored papers first: a group's root is its first record, so a group holding a stored paper
  // has a root among them.
  std::vector<merging::Profile> profiles;
  profiles.reserve(stored.size() + ranked.size());
  for (const auto& sp : stored) profiles.push_back(merging::makeProfile(sp.paper));
  for (const auto& p : ranked) profiles.push_back(merging::makeProfile(p));
  const auto root = merging::groupRecords(profiles).group;
  const std::size_t known = stored.size();
  RerunOutcome out;
  std::map<long long, long long> fresher;
  std::set<std::size_t> added;
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const auto r = root[known + i];
    if (r < known) {
      const auto& count = ranked[i].citations;
      if (count && count != stored[r].paper.citations) fresher[stored[r].id] = std::max(fresher[stored[r].id], *count);
      continue;
    }
    if (added.insert(r).second) out.added.push_back(std::move(ranked[i]));
  }
  out.citations.assign(fresher.begin(), fresher.end());
  return out;
}

void RerunPool::start(int threads) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

void RerunPool::wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakeups_;
  }
  cv_.notify_one();
}

void RerunPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto* cancel : cancels_) *cancel = true;
  }
  cv_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void RerunPool::run() {
  while (!stopping_) {
    std::optional<RerunClaim> claimed;
    try {
      claimed = reruns_.claim(config_.jobLeaseSeconds);
    } catch (const std::exception& e) {
      serviceLog().error("re-run worker: could not take a re-run: {}", loggableError(e));
    }
    if (claimed) {
      std::atomic<bool> cancel{false};
      {
        std::lock_guard lock(mutex_);
        cancel = stopping_.load();
        cancels_.push_back(&cancel);
      }
      work(*claimed, cancel);
      std::lock_guard lock(mutex_);
      std::erase(cancels_, &cancel);
      continue;
    }
    // Nothing due: look again at the next check, or at once when a re-run is asked for here.
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(config_.alertCheckSeconds), [this] { return stopping_ || wakeups_ > 0; });
    if (wakeups_ > 0) --wakeups_;
  }
}

RerunPool::Answers RerunPool::ask(const RerunClaim& run, std::atomic<bool>& cancel) {
  const auto& s = run.search;
  SourceQuery q;
  q.text = s.query;
  q.yearStart = s.yearStart;
  q.yearEnd = s.yearEnd;
  q.author = s.authorFilter;
  q.wanted = std::min(s.numResults, kRerunPage);
  q.since = sinceOf(run);
  const auto asked = sourcesAsked(config_, false);
  std::vector<std::future<std::vector<Paper>>> futures;
  for (const auto* info : asked) {
    // Never the answer cache: a re-run is there to see what changed.
    auto settings = sourceSettings(config_, *info, &cancel);
    settings.sharedPacer = pacer_;
    futures.push_back(std::async(std::launch::async, [info, q, settings] {
      auto papers = info->make()->search(q, settings);
      for (auto& p : papers) {
        boundPaper(p);
        p.sources = {info->displayName};
      }
      std::erase_if(papers, [](const Paper& p) { return p.title.empty(); });
      return papers;
    }));
  }
  // The lease is renewed while the sources answer, however long they take.
  const auto period = std::chrono::milliseconds(config_.jobLeaseSeconds * 1000L / 3);
  Answers answers;
  for (std::size_t i = 0; i < futures.size(); ++i) {
    while (futures[i].wait_for(period) != std::future_status::ready) {
      try {
        if (!reruns_.renew(s.id, run.claim, config_.jobLeaseSeconds)) cancel = true;
      } catch (const std::exception& e) {
        serviceLog().warn("{} search {}: re-run lease not renewed: {}", isoNow(), s.id, loggableError(e));
      }
    }
    const auto& name = asked[i]->displayName;
    try {
      answers.found.push_back(futures[i].get());
    } catch (const SourceError& e) {
      answers.errors.emplace_back(name, e.what());
    } catch (const std::exception& e) {
      answers.errors.emplace_back(name, isDatabaseError(e)
                                            ? std::string("internal error")
                                            : boundedReason(fmt::format("answer could not be read ({})", e.what())));
    }
  }
  return answers;
}

void RerunPool::work(const RerunClaim& run, std::atomic<bool>& cancel) {
  const auto& s = run.search;
  try {
    auto answers = ask(run, cancel);
    if (cancel) {
      // Stopping: back to the queue for the next start or another process. Lost: another run holds it.
      if (stopping_) reruns_.release(s.id, run.claim);
      else serviceLog().warn("{} search {}: re-run no longer held by this run; nothing is written", isoNow(), s.id);
      return;
    }
    RerunOutcome outcome;
    // No source answered: the run fails as a whole and the stored papers stay as they are.
    if (!answers.found.empty()) {
      auto merged = mergePapers(answers.found).papers;
      for (auto& p : merged) orderSources(p);
      outcome = weighAgainstStored(filterAndRank(std::move(merged), filtersOf(s)), searches_.allPapers(s.id));
    }
    outcome.errors = std::move(answers.errors);
    outcome.everySourceAnswered = outcome.errors.empty();
    if (!reruns_.finish(run, outcome, config_.alertDaySeconds, paperAnswerText)) {
      serviceLog().warn("{} search {}: re-run no longer held by this run; nothing is written", isoNow(), s.id);
      return;
    }
    serviceLog().info("{} search {} re-run: {} new, {} citation counts refreshed{}", isoNow(), s.id,
                      outcome.added.size(), outcome.citations.size(),
                      outcome.errors.empty() ? "" : "; not answered: " + describe(outcome.errors));
  } catch (const std::exception& e) {
    if (isDatabaseError(e)) {
      setBack(run, e);
      return;
    }
    serviceLog().error("{} search {}: re-run failed: {}", isoNow(), s.id, loggableError(e));
    try {
      reruns_.finish(run, RerunOutcome{}, config_.alertDaySeconds, paperAnswerText);
    } catch (const std::exception& again) {
      serviceLog().warn("{} search {}: re-run not ended ({}); left to its lease", isoNow(), s.id, loggableError(again));
    }
  }
}

void RerunPool::setBack(const RerunClaim& run, const std::exception& error) {
  const auto why = loggableError(error);
  const auto id = run.search.id;
  try {
    if (stopping_ || run.failures + 1 < kMostStoreFailures) {
      const int delay = stopping_ ? 0 : std::min(config_.jobLeaseSeconds, kFirstRetrySeconds << run.failures);
      if (reruns_.release(id, run.claim, delay, !stopping_))
        serviceLog().warn("{} search {}: re-run not stored ({}); to be tried again in {} s", isoNow(), id, why, delay);
      return;
    }
    // A database that keeps refusing it has a fault no later try mends: the run ends, storing nothing.
    if (reruns_.finish(run, RerunOutcome{}, config_.alertDaySeconds, paperAnswerText))
      serviceLog().error("{} search {}: re-run given up: not stored in {} runs; the last time: {}", isoNow(), id,
                         kMostStoreFailures, why);
  } catch (const std::exception& again) {
    serviceLog().warn("{} search {}: re-run not stored ({}), and not handed back ({}); left to its lease", isoNow(), id,
                      why, loggableError(again));
  }
}

}  // namespace quillory
