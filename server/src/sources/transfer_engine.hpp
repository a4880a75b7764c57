// Every outgoing source request of the process runs here: one thread drives one libcurl multi
// handle, so connections are reused per host and a waiting request holds no thread. Each source
// has a queue that starts its requests as its pacing and in-flight limit allow.
#pragma once
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "sources/source.hpp"

namespace quillory {

struct HeaderLine {
  std::string name;  // lower case
  std::string value;
};

// One GET (or POST, with a body) as the engine carries it out: no retries, no redirects followed.
struct Transfer {
  std::string url;
  bool post = false;
  std::string body;                     // sent with a POST
  const curl_slist* headers = nullptr;  // kept alive by the caller until the answer arrives
  long timeoutSeconds = 30;
  std::size_t maxBytes = 32u << 20;
  const std::atomic<bool>* cancel = nullptr;
  std::string queue;  // the source's id: its requests share a queue
  Pacing pacing;      // applied by the queue; a zero interval when spaced elsewhere
  std::chrono::steady_clock::time_point notBefore{};
  // A request whose turn has not come by then is refused as "too many waiting".
  std::chrono::steady_clock::time_point giveUpAt = std::chrono::steady_clock::time_point::max();
};

struct TransferAnswer {
  long status = 0;
  std::string body;
  std::vector<HeaderLine> headers;  // of the last answer only
  std::string redirect;             // where a 3xx answer points
  std::string error;                // set when the request could not be carried out
};

// The reason given for a request whose turn at its source would come after its time-out.
std::string noTurnText(long timeoutSeconds);

struct TransferRun;  // a request in flight, private to the engine

class TransferEngine {
 public:
  // The process's engine, started on first use.
  static TransferEngine& shared();
  TransferEngine();
  ~TransferEngine();
  TransferEngine(const TransferEngine&) = delete;
  TransferEngine& operator=(const TransferEngine&) = delete;

  std::future<TransferAnswer> submit(Transfer transfer);

  // Requests started since the process began, and connections opened for them; their
  // difference is what connection reuse saved.
  long long started() const { return started_; }
  long long connections() const { return connections_; }

 private:
  struct Waiting {
    Transfer transfer;
    std::promise<TransferAnswer> promise;
  };
  struct Queue {
    // By start time, then in the order asked.
    std::multimap<std::chrono::steady_clock::time_point, std::unique_ptr<Waiting>> waiting;
    std::chrono::steady_clock::time_point next{};
    int active = 0;
  };

  void loop();
  // Starts what may start now; returns when the next waiting request may start.
  std::chrono::steady_clock::time_point admit(std::chrono::steady_clock::time_point now);
  void start(Transfer transfer, std::promise<TransferAnswer> promise);
  void finish(CURL* easy, CURLcode code);
  void drop(CURL* easy, const std::string& error);

  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::deque<std::unique_ptr<Waiting>> incoming_;
  bool closed_ = false;  // the loop has ended: nothing more is taken
  std::map<std::string, Queue> queues_;
  std::unordered_map<CURL*, std::unique_ptr<TransferRun>> running_;
  std::atomic<bool> stopping_{false};
  std::atomic<long long> started_{0};
  std::atomic<long long> connections_{0};
  std::thread thread_;
};

}  // namespace quillory
