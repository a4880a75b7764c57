// Search workers: threads that take pending searches from the database, ask every source at
// once, merge and rank what came back, and store the papers.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/archive_cache.hpp"
#include "config.hpp"
#include "store/searches.hpp"

namespace quillory {

class WorkerPool {
 public:
  // `cache` and `pacer` may be null: no answer cache, pacing within this process only.
  // `archives`, when given, makes each completed search's archive at once.
  WorkerPool(SearchStore& searches, const Config& config, AnswerCache* cache = nullptr, SharedPacer* pacer = nullptr,
             ArchiveCache* archives = nullptr)
      : searches_(searches), config_(config), cache_(cache), pacer_(pacer), archives_(archives) {}
  ~WorkerPool() { stop(); }

  void start(int threads);
  void wake();
  // Cancels source requests in flight, hands unfinished searches back to the queue and joins.
  void stop();

 private:
  // One search being worked on by this process. `cancel` stops its source requests: set when the
  // process stops or when the run's claim was lost to another run.
  struct Run {
    long long id = 0;
    long long claim = 0;
    std::atomic<bool> cancel{false};
  };

  void run();
  void process(const SearchRow& search);
  void work(const SearchRow& search, Run& run);
  // Renews the lease of every run of this process while it works, however long its sources take.
  void heartbeat();
  // Asks the PDF finder (Unpaywall) for the papers about to be stored that have a DOI but no PDF.
  SourceSettings settingsFor(const SourceInfo& source, const std::atomic<bool>* cancel) const;
  void fillPdfLinks(long long searchId, std::vector<Paper>& papers, const std::atomic<bool>* cancel);

  SearchStore& searches_;
  const Config& config_;
  AnswerCache* cache_;
  SharedPacer* pacer_;
  ArchiveCache* archives_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<bool> stopping_{false};
  int wakeups_ = 0;
  std::mutex runsMutex_;
  std::vector<Run*> runs_;
  std::thread heartbeat_;
  std::condition_variable beat_;
};

}  // namespace quillory
