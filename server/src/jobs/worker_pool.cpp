#include "jobs/worker_pool.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <future>
#include <map>
#include <ranges>

#include "jobs/ranking.hpp"
#include "jobs/snowball.hpp"
#include "jobs/source_progress.hpp"
#include "merging/merge.hpp"
#include "records.hpp"
#include "sources/http_fetch.hpp"
#include "sources/source.hpp"
#include "store/database.hpp"
#include "util/log.hpp"
#include "util/metrics.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {
constexpr std::size_t kBatch = 50;
// Runs in a row that may fail to store a search before it fails for good: a database that keeps
// refusing it has a fault no later try mends.
constexpr int kMostStoreFailures = 5;
constexpr int kFirstRetrySeconds = 5;
constexpr const char* kInternalError = "The search could not be completed because of an internal error";
}  // namespace

void WorkerPool::start(int threads) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
  heartbeat_ = std::thread([this] { heartbeat(); });
}

void WorkerPool::wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakeups_;
  }
  cv_.notify_one();
}

void WorkerPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  {
    std::lock_guard lock(runsMutex_);
    for (auto& r : runs_) r->cancel = true;
  }
  cv_.notify_all();
  beat_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
  if (heartbeat_.joinable()) heartbeat_.join();
}

void WorkerPool::heartbeat() {
  // Three renewals per lease: one missed beat (a slow database) still leaves the lease in force.
  const auto period = std::chrono::milliseconds(config_.jobLeaseSeconds * 1000L / 3);
  std::unique_lock lock(mutex_);
  while (!beat_.wait_for(lock, period, [this] { return stopping_.load(); })) {
    lock.unlock();
    // Renewed without holding the list: a database that stopped answering stalls this thread
    // alone, never a stop that must cancel the runs.
    std::vector<std::shared_ptr<Run>> held;
    {
      std::lock_guard runsLock(runsMutex_);
      held = runs_;
    }
    for (auto& r : held) {
      if (r->cancel || r->finished) continue;
      try {
        if (!searches_.renew(r->id, r->claim, config_.jobLeaseSeconds) && !r->finished) {
          // Deleted, or taken over after this process stalled past its lease: the newer run owns
          // the search, and this one stops asking sources for it.
          r->cancel = true;
          serviceLog().warn("{} search {}: no longer held by this run; stopping it", isoNow(), r->id);
        }
      } catch (const std::exception& e) {
        serviceLog().warn("{} search {}: lease not renewed: {}", isoNow(), r->id, loggableError(e));
      }
    }
    lock.lock();
  }
}

std::shared_ptr<WorkerPool::Run> WorkerPool::take(std::optional<SearchRow>& job) {
  std::lock_guard claimLock(claimMutex_);
  std::vector<long long> busy;
  {
    std::lock_guard lock(runsMutex_);
    std::map<long long, int> running;
    for (const auto& r : runs_)
      if (++running[r->userId] == config_.maxRunningPerUser) busy.push_back(r->userId);
  }
  job = searches_.claim(config_.jobLeaseSeconds, busy);
  if (!job) return nullptr;
  auto run = std::make_shared<Run>();
  run->id = job->id;
  run->claim = job->claim;
  run->userId = job->userId;
  std::lock_guard lock(runsMutex_);
  if (stopping_) run->cancel = true;
  runs_.push_back(run);
  return run;
}

void WorkerPool::run() {
  while (!stopping_) {
    std::optional<SearchRow> job;
    std::shared_ptr<Run> taken;
    try {
      taken = take(job);
    } catch (const std::exception& e) {
      serviceLog().error("worker: could not take a search: {}", loggableError(e));
    }
    if (taken) {
      work(*job, *taken);
      taken->finished = true;
      std::lock_guard lock(runsMutex_);
      std::erase(runs_, taken);
      continue;
    }
    // Nothing pending: sleep until a new search arrives here, or look again shortly for work
    // queued by another process or left behind by a vanished one.
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_ || wakeups_ > 0; });
    if (wakeups_ > 0) --wakeups_;
  }
}

namespace {

std::string describe(const SourceErrors& errors) {
  auto named = errors | std::views::transform([](const auto& e) { return fmt::format("{}: {}", e.first, e.second); });
  return fmt::format("{}", fmt::join(named, "; "));
}

}  // namespace

SourceSettings WorkerPool::settingsFor(const SourceInfo& source, const std::atomic<bool>* cancel) const {
  auto settings = sourceSettings(config_, source, cancel);
  settings.cache = cache_;
  settings.sharedPacer = pacer_;
  return settings;
}

void WorkerPool::fillPdfLinks(long long searchId, std::vector<Paper>& papers, const std::atomic<bool>* cancel) {
  const SourceInfo* finder = nullptr;
  for (const auto& info : sourceRegistry())
    if (info.makePdfFinder && config_.sources.at(info.id).enabled) {
      finder = &info;
      break;
    }
  if (!finder) return;
  std::vector<Paper*> missing;
  for (auto& p : papers)
    if (!p.pdfUrl && p.doi) missing.push_back(&p);
  if (missing.empty()) return;

  const auto settings = settingsFor(*finder, cancel);
  // The papers are ready: links still missing after the source time-out are not worth the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(config_.sourceTimeoutSeconds);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> halt{false};
  std::mutex errorMutex;
  std::string error;
  auto work = [&] {
    auto lookup = finder->makePdfFinder();
    while (!halt && !*cancel && std::chrono::steady_clock::now() < deadline) {
      auto i = next++;
      if (i >= missing.size()) return;
      try {
        auto pdf = readingAnswers(
            settings, [&](const SourceSettings& reading) { return lookup->pdfFor(*missing[i]->doi, reading); });
        if (pdf) {
          missing[i]->pdfUrl = *pdf;
          boundPaper(*missing[i]);
        }
      } catch (const std::exception& e) {
        // A refusing or throttling service is not asked again for this search.
        std::lock_guard lock(errorMutex);
        if (error.empty()) error = loggableError(e);
        halt = true;
      }
    }
  };
  const std::size_t width =
      std::min<std::size_t>(missing.size(), settings.pacing.maxConcurrent > 0 ? settings.pacing.maxConcurrent : 4);
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < width; ++i) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  if (!error.empty())
    serviceLog().warn("{} search {}: {} lookups stopped: {}", isoNow(), searchId, finder->displayName, error);
}

bool WorkerPool::abandoned(const SearchRow& s, const Run& run) {
  if (!run.cancel) return false;
  if (stopping_) searches_.release(s.id, s.claim);
  return true;
}

WorkerPool::SourceAnswers WorkerPool::askSources(const SearchRow& s, Run& run) {
  SourceQuery q;
  q.text = s.query;
  q.yearStart = s.yearStart;
  q.yearEnd = s.yearEnd;
  q.author = s.authorFilter;
  q.wanted = s.numResults;
  return askEach(s, run, false,
                 [q](const Source& source, const SourceSettings& settings) { return source.search(q, settings); });
}

WorkerPool::SourceAnswers WorkerPool::askEach(const SearchRow& s, Run& run, bool links, const SourceCall& call) {
  // Every source at once: a search takes as long as its slowest source. Each one's progress is
  // written as it happens, a failure as soon as it fails.
  auto asked = sourcesAsked(config_, links);
  SourceProgress progress(searches_, s.id, s.claim, asked);
  std::vector<std::future<std::vector<Paper>>> futures;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const auto& info = *asked[i];
    futures.push_back(
        std::async(std::launch::async, [&info, &call, &progress, i, links, settings = settingsFor(info, &run.cancel)] {
          progress.asking(i);
          try {
            auto papers =
                readingAnswers(settings, [&](const SourceSettings& reading) { return call(*info.make(), reading); });
            for (auto& p : papers) {
              boundPaper(p);
              p.sources = {info.displayName};
            }
            // A reference list may name a work by its DOI alone; another source's record of it, or a
            // look-up by DOI, gives its title.
            std::erase_if(papers, [links](const Paper& p) { return p.title.empty() && !(links && p.doi); });
            progress.done(i, papers.size());
            return papers;
          } catch (...) {
            progress.failed(i);
            throw;
          }
        }));
  }

  // Collected in the registry's order, which the merge keeps for each paper's sources.
  SourceAnswers answers;
  for (std::size_t i = 0; i < futures.size(); ++i) {
    const auto& name = asked[i]->displayName;
    try {
      auto papers = futures[i].get();
      answers.delivered += papers.size();
      answers.found.push_back(std::move(papers));
      answers.used.push_back(name);
      metrics().countSourceAnswer(asked[i]->id, false);
    } catch (const SourceError& e) {
      answers.errors.emplace_back(name, e.what());
      metrics().countSourceAnswer(asked[i]->id, true);
    } catch (const std::exception& e) {
      if (isDatabaseError(e)) {
        // The service's own fault, not the source's answer: users see a fixed text.
        serviceLog().warn("{} search {}: {} failed on the database: {}", isoNow(), s.id, name, loggableError(e));
        answers.errors.emplace_back(name, "internal error");
      } else {
        answers.errors.emplace_back(name, boundedReason(fmt::format("answer could not be read ({})", e.what())));
      }
      metrics().countSourceAnswer(asked[i]->id, true);
    }
  }
  return answers;
}

namespace {

// A write of a run refused by its fence: the search was deleted, or another run took it over after
// this one's lease ran out (a stalled process). The newer run's result stands.
bool held(bool written, long long searchId) {
  if (!written)
    serviceLog().warn("{} search {}: no longer held by this run; nothing more is written", isoNow(), searchId);
  return written;
}

}  // namespace

bool WorkerPool::failedForSources(const SearchRow& s, const SourceAnswers& answers) {
  const auto& errors = answers.errors;
  if (answers.used.empty()) {
    if (held(searches_.fail(s.id, s.claim, "No source could be searched. " + describe(errors), isoNow(), errors), s.id))
      serviceLog().warn("{} search {} failed: {}", isoNow(), s.id, describe(errors));
    return true;
  }
  if (answers.delivered == 0 && !errors.empty()) {
    // The sources that answered found nothing; those that failed might have: not an empty result.
    if (held(searches_.fail(s.id, s.claim,
                            "No papers found, and not every source could be searched. " + describe(errors), isoNow(),
                            errors),
             s.id))
      serviceLog().warn("{} search {} failed: nothing found, {}", isoNow(), s.id, describe(errors));
    return true;
  }
  return false;
}

std::vector<Paper> WorkerPool::rankPapers(const SearchRow& s, std::vector<Paper> merged, Run& run) {
  for (auto& p : merged) orderSources(p);
  auto ranked = filterAndRank(std::move(merged), filtersOf(s));
  fillPdfLinks(s.id, ranked, &run.cancel);
  return ranked;
}

std::vector<Paper> WorkerPool::rankLinked(const SearchRow& s, const SnowballParent& parent, std::vector<Paper> merged,
                                          SourceErrors& errors, Run& run) {
  fillByDoi(s.id, merged, errors, &run.cancel);
  auto weighed = weighAgainstParent(std::move(merged), parent, s.includeKnown);
  for (auto& p : weighed) orderSources(p);
  auto ranked = rankByLinks(std::move(weighed), parent.query.seeds.size(), s.numResults);
  fillPdfLinks(s.id, ranked, &run.cancel);
  return ranked;
}

void WorkerPool::fillByDoi(long long searchId, std::vector<Paper>& merged, SourceErrors& errors,
                           const std::atomic<bool>* cancel) {
  std::vector<std::string> dois;
  for (const auto& p : merged)
    if (p.title.empty() && p.doi) dois.push_back(*p.doi);
  if (dois.empty()) return;
  for (const auto& info : sourceRegistry()) {
    if (!info.make || !info.fillsByDoi || !config_.sources.at(info.id).enabled) continue;
    try {
      auto filled = readingAnswers(settingsFor(info, cancel),
                                   [&](const SourceSettings& reading) { return info.make()->byDoi(dois, reading); });
      for (auto& p : filled) {
        boundPaper(p);
        p.sources = {info.displayName};
      }
      // The records found join the title-less ones by their DOIs, and lend them their titles.
      merged = mergePapers({std::move(merged), std::move(filled)}).papers;
    } catch (const std::exception& e) {
      // Without it the references it would have described are left out; the rest stands.
      serviceLog().warn("{} search {}: {} look-up by DOI failed: {}", isoNow(), searchId, info.displayName,
                        loggableError(e));
      errors.emplace_back(info.displayName, "look-up by DOI failed");
    }
    return;
  }
}

void WorkerPool::store(const SearchRow& s, const SourceAnswers& answers, const MergeOutcome& merged,
                       const std::vector<Paper>& ranked) {
  const long long claim = s.claim;
  const auto& errors = answers.errors;
  std::string sourcesText = fmt::format("{}", fmt::join(answers.used, ", "));
  if (!errors.empty()) sourcesText += " (not answered: " + describe(errors) + ")";
  SourceCounts perSource;
  for (std::size_t i = 0; i < answers.used.size() && i < answers.found.size(); ++i)
    perSource.emplace_back(answers.used[i], static_cast<long long>(answers.found[i].size()));
  if (!held(
          searches_.setCounts(s.id, claim, merged.totalFound, merged.duplicatesRemoved, sourcesText, errors, perSource),
          s.id))
    return;
  for (std::size_t start = 0; start < ranked.size(); start += kBatch) {
    std::vector<Paper> batch(ranked.begin() + static_cast<long>(start),
                             ranked.begin() + static_cast<long>(std::min(ranked.size(), start + kBatch)));
    if (!held(searches_.appendPapers(s.id, claim, batch, static_cast<int>(start) + 1, config_.jobLeaseSeconds,
                                     paperAnswerText),
              s.id))
      return;
  }
  if (!held(searches_.complete(s.id, claim, isoNow()), s.id)) return;
  serviceLog().info("{} search {} completed: {} found, {} duplicates, {} kept{}", isoNow(), s.id, merged.totalFound,
                    merged.duplicatesRemoved, ranked.size(),
                    errors.empty() ? "" : "; not answered: " + describe(errors));
  if (archives_) {
    try {
      archives_->prepare(s.id, s.userId);
    } catch (const std::exception& e) {
      // The first download makes it instead.
      serviceLog().warn("{} search {}: archive not made yet: {}", isoNow(), s.id, loggableError(e));
    }
  }
}

void WorkerPool::work(const SearchRow& s, Run& run) {
  try {
    std::optional<SnowballParent> parent;
    if (s.kind == "snowball" && !(parent = snowballParent(searches_, s))) {
      if (held(searches_.fail(s.id, s.claim, "The search this snowball follows was deleted", isoNow()), s.id))
        serviceLog().warn("{} search {} failed: its parent search is gone", isoNow(), s.id);
      return;
    }
    auto answers = parent ? askEach(s, run, true,
                                    [&parent](const Source& source, const SourceSettings& settings) {
                                      return source.linked(parent->query, settings);
                                    })
                          : askSources(s, run);
    if (abandoned(s, run) || failedForSources(s, answers)) return;
    auto merged = mergePapers(answers.found);
    auto ranked = parent ? rankLinked(s, *parent, std::move(merged.papers), answers.errors, run)
                         : rankPapers(s, std::move(merged.papers), run);
    if (abandoned(s, run)) return;
    // A snowball whose papers could not be described keeps none: that is a failure, not an empty result.
    if (parent && ranked.empty() && !answers.errors.empty()) {
      answers.delivered = 0;
      if (failedForSources(s, answers)) return;
    }
    store(s, answers, merged, ranked);
  } catch (const std::exception& e) {
    if (isDatabaseError(e)) {
      setBack(s, e);
      return;
    }
    serviceLog().error("{} search {} failed: {}", isoNow(), s.id, loggableError(e));
    try {
      searches_.fail(s.id, s.claim, kInternalError, isoNow());
    } catch (const std::exception& again) {
      serviceLog().warn("{} search {}: not marked failed ({}); left to its lease", isoNow(), s.id,
                        loggableError(again));
    }
  }
}

void WorkerPool::setBack(const SearchRow& s, const std::exception& error) {
  const auto why = loggableError(error);
  try {
    if (stopping_) {
      // The release at stop may have met a passing fault (a deadlock, a lost connection): once more.
      if (searches_.release(s.id, s.claim))
        serviceLog().warn("{} search {}: not stored ({}); back in the queue", isoNow(), s.id, why);
      return;
    }
    if (s.storeFailures + 1 >= kMostStoreFailures) {
      if (searches_.fail(s.id, s.claim, kInternalError, isoNow()))
        serviceLog().error("{} search {} failed: not stored in {} runs; the last time: {}", isoNow(), s.id,
                           kMostStoreFailures, why);
      return;
    }
    const int delay = std::min(config_.jobLeaseSeconds, kFirstRetrySeconds << s.storeFailures);
    if (searches_.retryLater(s.id, s.claim, delay))
      serviceLog().warn("{} search {}: not stored ({}); back in the queue, to be tried again in {} s", isoNow(), s.id,
                        why, delay);
  } catch (const std::exception& again) {
    serviceLog().warn("{} search {}: not stored ({}), and not handed back ({}); left to its lease", isoNow(), s.id, why,
                      loggableError(again));
  }
}

}  // namespace quillory
