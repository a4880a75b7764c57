// Search workers: threads that take pending searches from the database, ask every source at
// once, merge and rank what came back, and store the papers.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "archive/archive_cache.hpp"
#include "config.hpp"
#include "domain/paper.hpp"
#include "jobs/snowball.hpp"
#include "merging/merge.hpp"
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
    long long userId = 0;
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
  };

  // What the sources answered for one search.
  struct SourceAnswers {
    std::vector<std::vector<Paper>> found;  // one list per source that answered, in registry order
    std::vector<std::string> used;          // display names of the sources that answered
    SourceErrors errors;                    // display name and reason of each source that did not
    std::size_t delivered = 0;              // papers in `found`
  };

  void run();
  // Claims the next search for this process, skipping users who have --max-running-per-user
  // searches running here, and registers its run.
  std::shared_ptr<Run> take(std::optional<SearchRow>& job);
  // A search's run, start to end: ask the sources, then filter and rank, then store. Every write
  // is fenced by the run's claim, so a run that lost its search changes nothing.
  void work(const SearchRow& search, Run& run);
  // Ends a run whose requests were cancelled: the search goes back to the queue when this process
  // stops, and is left to the run that holds it now when the claim was lost.
  bool abandoned(const SearchRow& search, const Run& run);
  // After a database error: the search goes back to the queue for a later try (or, when stopping,
  // for the next start), and is left to its lease when the database cannot be written at all.
  // Failing it would show users a passing fault as their search's result.
  void setBack(const SearchRow& search, const std::exception& error);
  using SourceCall = std::function<std::vector<Paper>(const Source&, const SourceSettings&)>;
  SourceAnswers askSources(const SearchRow& search, Run& run);
  // Asks every enabled source (those that follow citation links, with `links`) at once.
  SourceAnswers askEach(const SearchRow& search, Run& run, bool links, const SourceCall& call);
  // A snowball's papers: references named only by DOI filled in, weighed against the parent,
  // ranked by their links to the seeds.
  std::vector<Paper> rankLinked(const SearchRow& search, const SnowballParent& parent, std::vector<Paper> merged,
                                SourceErrors& errors, Run& run);
  // Asks a source that looks works up by DOI for the merged papers that have no title yet.
  void fillByDoi(long long searchId, std::vector<Paper>& merged, SourceErrors& errors, const std::atomic<bool>* cancel);
  // Fails the search, and says so, when the sources' answers leave nothing to rank.
  bool failedForSources(const SearchRow& search, const SourceAnswers& answers);
  std::vector<Paper> rankPapers(const SearchRow& search, std::vector<Paper> merged, Run& run);
  // Counts, papers in batches, completion, then the archive; stops where the claim is lost.
  void store(const SearchRow& search, const SourceAnswers& answers, const MergeOutcome& merged,
             const std::vector<Paper>& ranked);
  // Renews the lease of every run of this process while it works, however long its sources take.
  void heartbeat();
  SourceSettings settingsFor(const SourceInfo& source, const std::atomic<bool>* cancel) const;
  // Asks the PDF finder (Unpaywall) for the papers about to be stored that have a DOI but no PDF.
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
  // Held while claiming, so that two workers of this process never both take the last search a
  // user may run here.
  std::mutex claimMutex_;
  std::mutex runsMutex_;
  std::vector<std::shared_ptr<Run>> runs_;
  std::thread heartbeat_;
  std::condition_variable beat_;
};

}  // namespace quillory
