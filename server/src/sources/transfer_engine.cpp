/*
 * Carries out HTTP requests on one background thread that drives a libcurl multi handle. Callers
 * hand in a request from any thread and get a future; the mutex guards just that hand-over, as the
 * queues and the running requests belong to the loop thread. Each round takes in new requests,
 * drops cancelled ones, starts those whose turn has come, lets curl work and turns finished
 * transfers into answers. Failures arrive as an answer with its error text set, not as an
 * exception in the future.
 */
#include "sources/transfer_engine.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "util/text.hpp"

namespace quillory {

// Curl's callbacks hold this object's address, so it lives behind a unique_ptr: moving that
// pointer into or out of running_ leaves the address as it was.
struct TransferRun {
  Transfer transfer;
  std::promise<TransferAnswer> promise;
  TransferAnswer answer;
  bool overflow = false;
};

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A request without a cancel flag runs until it ends or the engine stops.
bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

const char* kStopping = "request cancelled because the service is stopping";

// The status stays 0, which tells such an answer from one a server gave.
TransferAnswer failure(std::string error) {
  TransferAnswer a;
  a.error = std::move(error);
  return a;
}

std::string busy(const Transfer& t) { return noTurnText(t.timeoutSeconds); }

// Curl may call this many times for one body, so the limit applies to the sum: with maxBytes 100
// and 90 bytes held, 10 more are kept, while 11 more end the transfer. The flag is needed because
// curl's own code would say just that writing failed.
size_t onData(char* ptr, size_t size, size_t nmemb, void* user) {
  auto* run = static_cast<TransferRun*>(user);
  std::size_t n = size * nmemb;
  if (run->answer.body.size() + n > run->transfer.maxBytes) {
    run->overflow = true;
    return 0;  // makes curl stop with a write error
  }
  run->answer.body.append(ptr, n);
  return n;
}

// Keeps the headers of the last answer only: a redirect or an interim answer starts afresh.
size_t onHeader(char* ptr, size_t size, size_t nitems, void* user) {
  auto& lines = static_cast<TransferRun*>(user)->answer.headers;
  std::string_view line(ptr, size * nitems);
  if (line.rfind("HTTP/", 0) == 0) {
    lines.clear();
    return size * nitems;
  }
  // The first colon splits the line, so a value may hold colons itself. The blank line that ends
  // the headers has none and is skipped. From the 200th header on, lines are dropped but still
  // reported as consumed, as a smaller count would make curl abort.
  auto colon = line.find(':');
  if (colon != std::string_view::npos && lines.size() < 200)
    lines.push_back({asciiLower(trim(line.substr(0, colon))), trim(line.substr(colon + 1))});
  return size * nitems;
}

// A non-zero result makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK, which finish
// reports as kStopping.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return cancelled(static_cast<TransferRun*>(user)->transfer.cancel) ? 1 : 0;
}

}  // namespace

std::string noTurnText(long timeoutSeconds) {
  return fmt::format("too many searches waiting for this source: no turn within the {} s time-out", timeoutSeconds);
}

TransferEngine& TransferEngine::shared() {
  static TransferEngine engine;
  return engine;
}

TransferEngine::TransferEngine() {
  curl_global_init(CURL_GLOBAL_DEFAULT);  // counted: a second call from main does no harm
  multi_ = curl_multi_init();
  if (!multi_) throw std::runtime_error("could not start the source request engine");
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 64L);
  // Started last, because the loop uses multi_ at once.
  thread_ = std::thread([this] { loop(); });
}

TransferEngine::~TransferEngine() {
  // The flag must be set before the wake-up, or the loop could go back to sleep without seeing it.
  // The join comes before the cleanup since the loop uses multi_ to its end.
  stopping_ = true;
  curl_multi_wakeup(multi_);
  if (thread_.joinable()) thread_.join();
  curl_multi_cleanup(multi_);
}

std::future<TransferAnswer> TransferEngine::submit(Transfer transfer) {
  auto waiting = std::make_unique<Waiting>();
  waiting->transfer = std::move(transfer);
  // Taken before the hand-over: once the lock is released, the loop may already have answered and
  // destroyed the entry.
  auto future = waiting->promise.get_future();
  {
    std::lock_guard lock(mutex_);
    if (closed_) {
      waiting->promise.set_value(failure(kStopping));
      return future;
    }
    incoming_.push_back(std::move(waiting));
  }
  curl_multi_wakeup(multi_);
  return future;
}

// Looks at the head of each queue until one has to wait; those behind it have the same or a later
// notBefore. With an interval of 1000 ms and a start at 0, a call at 400 returns 500, the regular
// check, and a call at 950 returns 1000, the next turn.
Clock::time_point TransferEngine::admit(Clock::time_point now) {
  // Checked at least this often: cancellation and give-up times need no wake-up of their own.
  Clock::time_point wake = now + milliseconds(100);
  for (auto& [id, q] : queues_) {
    while (!q.waiting.empty()) {
      auto it = q.waiting.begin();
      Transfer& t = it->second->transfer;
      auto fail = [&](std::string error) {
        it->second->promise.set_value(failure(std::move(error)));
        q.waiting.erase(it);
      };
      if (cancelled(t.cancel)) {
        fail(kStopping);
        continue;
      }
      const auto at = std::max(it->first, q.next);
      // Refused as soon as the turn is known to come too late, rather than after waiting in vain.
      if (at > t.giveUpAt) {
        fail(busy(t));
        continue;
      }
      if (t.pacing.maxConcurrent > 0 && q.active >= t.pacing.maxConcurrent) {
        // A full queue does not move q.next, so the check above may never trip; the clock itself
        // has to end the wait.
        if (now >= t.giveUpAt) {
          fail(busy(t));
          continue;
        }
        break;  // a request in flight ends first
      }
      if (at > now) {
        wake = std::min(wake, at);
        break;
      }
      // The slot and the next turn are booked before the start; start gives the slot back if it
      // fails, but the interval still counts.
      ++q.active;
      q.next = now + milliseconds(t.pacing.intervalMs);
      auto waiting = std::move(it->second);
      q.waiting.erase(it);
      start(std::move(waiting->transfer), std::move(waiting->promise));
    }
  }
  return wake;
}

// The caller has already counted the request in its queue's active, so each early return here must
// take it off again.
void TransferEngine::start(Transfer transfer, std::promise<TransferAnswer> promise) {
  auto run = std::make_unique<TransferRun>();
  run->transfer = std::move(transfer);
  run->promise = std::move(promise);
  CURL* h = curl_easy_init();
  if (!h) {
    --queues_[run->transfer.queue].active;
    run->promise.set_value(failure("could not start a request"));
    return;
  }
  const Transfer& t = run->transfer;
  curl_easy_setopt(h, CURLOPT_URL, t.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_TIMEOUT, t.timeoutSeconds);
  // At most 10 seconds go to connecting: a time-out of 30 gives 10, one of 5 gives 5.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, std::min(10L, t.timeoutSeconds));
  // Keeps curl from using signals for its time-outs, which would be unsound in a process with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_USERAGENT, "quillory-server/0.1");
  if (t.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headers);
  if (t.post) {
    // The explicit size lets the body hold zero bytes. Curl does not copy the body, so it has to
    // stay in the run until the transfer ends.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, t.body.c_str());
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, run.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, run.get());
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxBytes));
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, run.get());
  curl_easy_setopt(h, CURLOPT_PRIVATE, run.get());
  if (curl_multi_add_handle(multi_, h) != CURLM_OK) {
    curl_easy_cleanup(h);
    --queues_[t.queue].active;
    run->promise.set_value(failure("could not start a request"));
    return;
  }
  ++started_;
  running_.emplace(h, std::move(run));
}

// Ends a running request early. A handle no longer in running_ has had its answer, so it is
// ignored.
void TransferEngine::drop(CURL* easy, const std::string& error) {
  auto it = running_.find(easy);
  if (it == running_.end()) return;
  auto run = std::move(it->second);
  running_.erase(it);
  curl_multi_remove_handle(multi_, easy);
  curl_easy_cleanup(easy);
  --queues_[run->transfer.queue].active;
  run->promise.set_value(failure(error));
}

// An HTTP status such as 429 is no error here: curl succeeded, and the caller judges the status.
void TransferEngine::finish(CURL* easy, CURLcode rc) {
  auto it = running_.find(easy);
  if (it == running_.end()) return;
  auto run = std::move(it->second);
  running_.erase(it);
  const Transfer& t = run->transfer;
  long opened = 0;
  if (curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &opened) == CURLE_OK) connections_ += opened;
  TransferAnswer& a = run->answer;
  if (rc != CURLE_OK) {
    // A partial body is not passed on as if it were whole.
    a.body.clear();
    // Tested first, since an overflow reaches this point as a plain write error. The second code
    // comes when curl itself finds the file too large.
    if (run->overflow || rc == CURLE_FILESIZE_EXCEEDED)
      a.error = fmt::format("answer larger than {} bytes", t.maxBytes);
    else if (rc == CURLE_OPERATION_TIMEDOUT) a.error = fmt::format("no answer within {} seconds", t.timeoutSeconds);
    else if (rc == CURLE_ABORTED_BY_CALLBACK) a.error = kStopping;
    else a.error = fmt::format("request failed ({})", curl_easy_strerror(rc));
  } else {
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &a.status);
    char* location = nullptr;
    // Curl owns the address it returns, so it is copied before the handle is cleaned up.
    if (a.status >= 300 && a.status < 400 && curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
        location)
      a.redirect = location;
  }
  curl_multi_remove_handle(multi_, easy);
  curl_easy_cleanup(easy);
  --queues_[t.queue].active;
  run->promise.set_value(std::move(a));
}

void TransferEngine::loop() {
  while (!stopping_) {
    {
      std::lock_guard lock(mutex_);
      for (auto& w : incoming_) {
        auto at = w->transfer.notBefore;
        queues_[w->transfer.queue].waiting.emplace(at, std::move(w));
      }
      incoming_.clear();
    }
    const auto now = Clock::now();
    // A request whose search is cancelled stops at once, not at its next progress call.
    std::vector<CURL*> abandoned;
    // Gathered first, because drop erases from running_ and would upset this iteration.
    for (const auto& [easy, run] : running_)
      if (cancelled(run->transfer.cancel)) abandoned.push_back(easy);
    for (auto* easy : abandoned) drop(easy, kStopping);

    const auto wake = admit(now);
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    bool freed = false;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      // Both values are read before the call, as removing the handle makes msg invalid.
      finish(msg->easy_handle, msg->data.result);
      freed = true;
    }
    // A finished request may have freed a slot for a waiting one: look again at once.
    const auto idle = std::chrono::ceil<milliseconds>(wake - Clock::now()).count();
    // Rounded up so that the poll does not return just before the turn: 37.2 ms becomes 38. A
    // moment already past gives 0, and submit can end the sleep sooner.
    const int timeout = freed ? 0 : static_cast<int>(std::clamp<long long>(idle, 0, 100));
    curl_multi_poll(multi_, nullptr, 0, timeout, nullptr);
  }
  // Everything still waiting or in flight ends as cancelled.
  std::vector<CURL*> all;
  for (const auto& [easy, run] : running_) all.push_back(easy);
  for (auto* easy : all) drop(easy, kStopping);
  // Closing and emptying under one lock leaves no gap: a request submitted at this moment is
  // either in incoming_ and failed here, or refused by submit.
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (auto& w : incoming_) w->promise.set_value(failure(kStopping));
  incoming_.clear();
  for (auto& [id, q] : queues_)
    for (auto& [at, w] : q.waiting) w->promise.set_value(failure(kStopping));
  queues_.clear();
}

}  // namespace quillory
