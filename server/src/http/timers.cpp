/*
 * Runs delayed calls on one thread, which alone touches the waiting timers; other threads reach it
 * by posting. stop() posts the cancelling, then drops the work guard, so the thread runs the calls
 * still waiting with false and ends before the join returns.
 */
#include "http/timers.hpp"

namespace quillory {

Timers::Timers() : work_(restinio::asio_ns::make_work_guard(io_)), thread_([this] { io_.run(); }) {}

Timers::~Timers() { stop(); }

void Timers::after(std::chrono::milliseconds pause, std::function<void(bool inTime)> then) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    // Unlocked first, since `then` may call after() again and the mutex is not recursive.
    lock.unlock();
    then(false);
    return;
  }
  // Posted under the lock, so that stop's cancelling comes after it and finds its timer.
  restinio::asio_ns::post(io_, [this, pause, then = std::move(then)]() mutable {
    auto timer = std::make_shared<Timer>(io_, pause);
    waiting_.insert(timer);
    timer->async_wait([this, timer, then = std::move(then)](const restinio::asio_ns::error_code& ec) {
      waiting_.erase(timer);
      then(!ec);
    });
  });
}

void Timers::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    restinio::asio_ns::post(io_, [this] {
      for (const auto& timer : waiting_) timer->cancel();
    });
  }
  work_.reset();
  if (thread_.joinable()) thread_.join();
}

}  // namespace quillory
