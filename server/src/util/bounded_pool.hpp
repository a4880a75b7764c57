// A few threads that run tasks from a queue of bounded length. Refusing a task when the queue is
// full is the point: a caller told "busy" at once costs nothing, one queued behind minutes of
// work costs a connection and a thread elsewhere.
#pragma once
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillory {

class BoundedPool {
 public:
  // `niceness` above 0 lowers the threads' scheduling priority: their work (password hashing,
  // archives) then waits while the HTTP threads have requests to answer, instead of slowing them.
  BoundedPool(int threads, std::size_t queueLimit, int niceness = 0) : limit_(queueLimit) {
    for (int i = 0; i < threads; ++i)
      threads_.emplace_back([this, niceness] {
        // Linux keeps a nice value per thread; refused (no permission) it changes nothing.
        if (niceness > 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceness);
        run();
      });
  }
  ~BoundedPool() { stop(); }
  BoundedPool(const BoundedPool&) = delete;
  BoundedPool& operator=(const BoundedPool&) = delete;

  // False, and the task dropped, when the queue is full or the pool stopped.
  bool trySubmit(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || queue_.size() >= limit_) return false;
      queue_.push_back(std::move(task));
    }
    cv_.notify_one();
    return true;
  }

  // Runs the tasks already queued (each answers a waiting client), then joins.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_)
      if (t.joinable()) t.join();
    threads_.clear();
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quillory
