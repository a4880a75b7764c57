#include "jobs/worker_pool.hpp"

#include <fmt/format.h>

#include <future>

#include "jobs/merge.hpp"
#include "sources/source.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {
constexpr std::size_t kBatch = 50;
}

void WorkerPool::start(int threads) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

void WorkerPool::wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakeups_;
  }
  cv_.notify_one();
}

void WorkerPool::stop() {
  stopping_ = true;
  cv_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void WorkerPool::run() {
  while (!stopping_) {
    std::optional<SearchRow> job;
    try {
      auto now = nowSeconds();
      job = searches_.claim(now, now + config_.jobLeaseSeconds);
    } catch (const std::exception& e) {
      fmt::print(stderr, "worker: could not take a search: {}\n", e.what());
    }
    if (job) {
      process(*job);
      continue;
    }
    // Nothing pending: sleep until a new search arrives here, or look again shortly for work
    // queued by another process or left behind by a vanished one.
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_ || wakeups_ > 0; });
    if (wakeups_ > 0) --wakeups_;
  }
}

void WorkerPool::process(const SearchRow& s) {
  try {
    SourceQuery q;
    q.text = s.query;
    q.yearStart = s.yearStart;
    q.yearEnd = s.yearEnd;
    q.author = s.authorFilter;
    q.wanted = s.numResults;

    const auto& registry = sourceRegistry();
    std::vector<std::future<std::vector<Paper>>> futures;
    for (const auto& info : registry) {
      SourceSettings settings;
      auto ep = config_.sources.find(info.id);
      if (ep != config_.sources.end()) {
        settings.baseUrl = ep->second.url;
        settings.key = ep->second.key;
        settings.minIntervalMs = ep->second.intervalMs;
      }
      while (!settings.baseUrl.empty() && settings.baseUrl.back() == '/') settings.baseUrl.pop_back();
      settings.timeoutSeconds = config_.sourceTimeoutSeconds;
      settings.maxBytes = config_.sourceMaxBytes;
      settings.cancel = &stopping_;
      futures.push_back(std::async(std::launch::async, [&info, q, settings] { return info.make()->search(q, settings); }));
    }

    std::vector<std::vector<Paper>> found;
    std::vector<std::string> failures, used;
    for (std::size_t i = 0; i < futures.size(); ++i) {
      try {
        found.push_back(futures[i].get());
        used.push_back(registry[i].displayName);
      } catch (const SourceError& e) {
        failures.push_back(e.what());
      } catch (const std::exception& e) {
        failures.push_back(fmt::format("{}: {}", registry[i].displayName, e.what()));
      }
    }
    if (stopping_) {
      searches_.release(s.id);
      return;
    }
    std::string failureText;
    for (const auto& f : failures) failureText += (failureText.empty() ? "" : "; ") + f;
    if (used.empty()) {
      searches_.fail(s.id, "No source could be searched. " + failureText, isoNow());
      fmt::print(stderr, "{} search {} failed: {}\n", isoNow(), s.id, failureText);
      return;
    }

    auto merged = mergePapers(found);
    SearchFilters filters;
    filters.query = s.query;
    filters.context = s.context.value_or("");
    if (s.researcherNames) filters.researcherNames = splitList(*s.researcherNames, ',');
    filters.yearStart = s.yearStart;
    filters.yearEnd = s.yearEnd;
    filters.author = s.authorFilter;
    filters.minCitations = s.minCitations;
    if (s.excludeKeywords) filters.excludeKeywords = splitList(*s.excludeKeywords, ',');
    filters.wanted = s.numResults;
    auto ranked = filterAndRank(std::move(merged.papers), filters);

    std::string sourcesText;
    for (const auto& u : used) sourcesText += (sourcesText.empty() ? "" : ", ") + u;
    if (!failureText.empty()) sourcesText += " (not answered: " + failureText + ")";
    searches_.setCounts(s.id, merged.totalFound, merged.duplicatesRemoved, sourcesText);
    for (std::size_t start = 0; start < ranked.size(); start += kBatch) {
      std::vector<Paper> batch(ranked.begin() + static_cast<long>(start),
                               ranked.begin() + static_cast<long>(std::min(ranked.size(), start + kBatch)));
      if (!searches_.appendPapers(s.id, batch, static_cast<int>(start) + 1, nowSeconds() + config_.jobLeaseSeconds))
        return;  // deleted meanwhile, or taken over after our lease ran out
    }
    searches_.complete(s.id, isoNow());
    fmt::print(stderr, "{} search {} completed: {} found, {} duplicates, {} kept\n", isoNow(), s.id, merged.totalFound,
               merged.duplicatesRemoved, ranked.size());
  } catch (const std::exception& e) {
    fmt::print(stderr, "worker: search {} failed: {}\n", s.id, e.what());
    try {
      searches_.fail(s.id, "The search could not be completed because of an internal error", isoNow());
    } catch (...) {
    }
  }
}

}  // namespace quillory
