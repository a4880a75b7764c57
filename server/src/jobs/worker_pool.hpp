// Search workers: threads that take pending searches from the database, ask every source at
// once, merge and rank what came back, and store the papers.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "config.hpp"
#include "store/searches.hpp"

namespace quillory {

class WorkerPool {
 public:
  WorkerPool(SearchStore& searches, const Config& config) : searches_(searches), config_(config) {}
  ~WorkerPool() { stop(); }

  void start(int threads);
  void wake();
  // Cancels source requests in flight, hands unfinished searches back to the queue and joins.
  void stop();

 private:
  void run();
  void process(const SearchRow& search);
  // Asks the PDF finder (Unpaywall) for the papers about to be stored that have a DOI but no PDF.
  void fillPdfLinks(long long searchId, std::vector<Paper>& papers);

  SearchStore& searches_;
  const Config& config_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<bool> stopping_{false};
  int wakeups_ = 0;
};

}  // namespace quillory
