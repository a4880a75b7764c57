// The service's counters in the Prometheus text format: a small process-wide registry, so that
// HTTP handlers and search workers count without being wired to one another.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <tuple>

namespace quillory {

class Metrics {
 public:
  // `route` is the route's pattern ("/api/v1/search/{id}/status"), never the path asked for: ids
  // and query strings would make a series per request.
  void countRequest(std::string_view method, std::string_view route, int status, double seconds);
  // A source shows with zero counts before its first request.
  void declareSource(const std::string& source);
  void countSourceAnswer(const std::string& source, bool failed);
  // Every metric counted here, in the text exposition format.
  std::string exposition() const;

 private:
  struct Counter {
    std::atomic<std::uint64_t> n{0};
  };
  static constexpr std::array<double, 11> kBounds = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
  struct Histogram {
    std::array<Counter, kBounds.size() + 1> buckets;  // the last one past every bound
    Counter count;
    Counter sumMicros;
  };
  struct SourceCounts {
    Counter requests, failures;
  };

  // Nodes of the maps are never removed, so a counter found under the lock stays valid after it.
  mutable std::shared_mutex mutex_;
  std::map<std::tuple<std::string, std::string, int>, Counter> requests_;
  std::map<std::string, Histogram> durations_;
  std::map<std::string, SourceCounts> sources_;
};

// The process's registry.
Metrics& metrics();

// One gauge family with one label, as exposition text: values read at scrape time.
std::string gaugeText(std::string_view name, std::string_view help, std::string_view label,
                      const std::map<std::string, long long>& values);
std::string gaugeText(std::string_view name, std::string_view help, long long value);

}  // namespace quillory
