// Calls made after a pause on a thread of their own, so that a request that has to wait (for the
// first request with its Idempotency-Key) holds no HTTP or hashing thread meanwhile.
#pragma once
#include <restinio/asio_include.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace quillory {

class Timers {
 public:
  Timers();
  ~Timers();
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  // Calls `then(true)` after `pause`. Once stopping, `then(false)` instead, at once: the caller
  // answers without waiting any longer.
  void after(std::chrono::milliseconds pause, std::function<void(bool inTime)> then);
  // Calls every call still waiting with false, and any later one at once; then joins the thread.
  void stop();

 private:
  using Timer = restinio::asio_ns::steady_timer;

  restinio::asio_ns::io_context io_;
  restinio::asio_ns::executor_work_guard<restinio::asio_ns::io_context::executor_type> work_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::set<std::shared_ptr<Timer>> waiting_;  // touched on the thread only
  std::thread thread_;
};

}  // namespace quillory
