// Re-run workers: threads that claim asked-for refreshes and due alerts from the database, ask
// every source afresh for what is recent, and store the papers no stored paper of the search
// matches, as new.
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "config.hpp"
#include "domain/paper.hpp"
#include "store/reruns.hpp"
#include "store/searches.hpp"

namespace quillory {

// The merged and ranked papers of a re-run weighed against the search's stored papers by the
// merging's identity: those that match one are not added again, but lend it a citation count
// that changed; the rest are the new papers, best first.
RerunOutcome weighAgainstStored(std::vector<Paper> ranked, const std::vector<StoredPaper>& stored);

class RerunPool {
 public:
  // `pacer` may be null: pacing within this process only. Re-runs never use the answer cache.
  RerunPool(SearchStore& searches, RerunStore& reruns, const Config& config, SharedPacer* pacer = nullptr)
      : searches_(searches), reruns_(reruns), config_(config), pacer_(pacer) {}
  ~RerunPool() { stop(); }

  void start(int threads);
  // A re-run was asked for: a worker looks at once instead of at its next check.
  void wake();
  // Cancels source requests in flight, hands unfinished re-runs back to the queue and joins.
  void stop();

 private:
  struct Answers {
    std::vector<std::vector<Paper>> found;  // one list per source that answered
    SourceErrors errors;
  };

  void run();
  void work(const RerunClaim& run, std::atomic<bool>& cancel);
  // Asks every enabled search source at once, renewing the lease while they answer; the cancel
  // flag is set when the lease is lost.
  Answers ask(const RerunClaim& run, std::atomic<bool>& cancel);
  // After a failure to store: back in the queue for a later try, or given up after a few.
  void setBack(const RerunClaim& run, const std::exception& error);

  SearchStore& searches_;
  RerunStore& reruns_;
  const Config& config_;
  SharedPacer* pacer_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<bool> stopping_{false};
  int wakeups_ = 0;
  std::vector<std::atomic<bool>*> cancels_;  // of the runs at work, under mutex_
};

}  // namespace quillory
