/*
 * Counts requests and source answers in memory and writes them out as Prometheus text. A counting
 * call finds or creates its entry through slot under the lock, then adds to atomics after the lock
 * is released, so threads counting on existing entries do not block one another. exposition reads
 * the same maps under a shared lock, while the gaugeText functions just format the values handed
 * to them.
 */
#include "util/metrics.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace quillory {

namespace {

// Backslash, quote and newline would end or garble a quoted label value, so they are escaped;
// other bytes pass unchanged.
std::string labelValue(std::string_view v) {
  std::string out;
  for (char c : v) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out.push_back(c);
  }
  return out;
}

void family(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  fmt::format_to(std::back_inserter(out), "# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
}

template <typename Map, typename Key>
auto& slot(std::shared_mutex& mutex, Map& map, const Key& key) {
  {
    // Known keys take just this shared lock, so that counting threads run side by side.
    std::shared_lock lock(mutex);
    if (auto it = map.find(key); it != map.end()) return it->second;
  }
  std::unique_lock lock(mutex);
  // Another thread may have added the key between the two locks; try_emplace then returns the
  // existing entry and its counts are kept.
  return map.try_emplace(key).first->second;
}

}  // namespace

Metrics& metrics() {
  static Metrics registry;
  return registry;
}

void Metrics::countRequest(std::string_view method, std::string_view route, int status, double seconds) {
  slot(mutex_, requests_, std::make_tuple(std::string(method), std::string(route), status)).n++;
  auto& h = slot(mutex_, durations_, std::string(route));
  // The first bound not below `seconds`: 0.03 and 0.05 both land in bucket 3 (up to 0.05), and 12
  // gives index 11, past every bound.
  auto bucket = static_cast<std::size_t>(std::lower_bound(kBounds.begin(), kBounds.end(), seconds) - kBounds.begin());
  h.buckets[bucket].n++;
  h.count.n++;
  // Whole microseconds let the sum be an integer atomic: 0.5 s adds 500000. A negative duration
  // counts as zero.
  h.sumMicros.n += static_cast<std::uint64_t>(std::max(0.0, seconds) * 1e6);
}

void Metrics::declareSource(const std::string& source) { slot(mutex_, sources_, source); }

void Metrics::countSourceAnswer(const std::string& source, bool failed) {
  auto& counts = slot(mutex_, sources_, source);
  counts.requests.n++;
  if (failed) counts.failures.n++;
}

std::string Metrics::exposition() const {
  std::string out;
  auto add = std::back_inserter(out);
  std::shared_lock lock(mutex_);
  family(out, "quillory_http_requests_total", "counter",
         "HTTP requests answered, by method, route pattern and status.");
  for (const auto& [key, counter] : requests_) {
    const auto& [method, route, status] = key;
    fmt::format_to(add, "quillory_http_requests_total{{method=\"{}\",route=\"{}\",status=\"{}\"}} {}\n",
                   labelValue(method), labelValue(route), status, counter.n.load());
  }
  family(out, "quillory_http_request_duration_seconds", "histogram",
         "Seconds from routing a request to handing over its answer, by route pattern.");
  for (const auto& [route, h] : durations_) {
    const auto label = labelValue(route);
    // Stored buckets are disjoint, while `le` buckets include the smaller ones: counts 2 and 3 are
    // written as 2 and 5.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < h.buckets.size(); ++i) {
      cumulative += h.buckets[i].n.load();
      fmt::format_to(add, "quillory_http_request_duration_seconds_bucket{{route=\"{}\",le=\"{}\"}} {}\n", label,
                     i < kBounds.size() ? fmt::format("{}", kBounds[i]) : std::string("+Inf"), cumulative);
    }
    fmt::format_to(add, "quillory_http_request_duration_seconds_sum{{route=\"{}\"}} {:.6f}\n", label,
                   h.sumMicros.n.load() / 1e6);
    // The +Inf bucket and the count come from separate counters; the larger keeps them consistent.
    fmt::format_to(add, "quillory_http_request_duration_seconds_count{{route=\"{}\"}} {}\n", label,
                   std::max(cumulative, h.count.n.load()));
  }
  family(out, "quillory_source_requests_total", "counter",
         "Searches of each source whose answer was collected, failed or not.");
  for (const auto& [source, counts] : sources_)
    fmt::format_to(add, "quillory_source_requests_total{{source=\"{}\"}} {}\n", labelValue(source),
                   counts.requests.n.load());
  family(out, "quillory_source_failures_total", "counter",
         "Searches of each source that failed (no answer, or one not readable).");
  // A second pass over the sources, since the samples of a family have to stand together under its
  // header.
  for (const auto& [source, counts] : sources_)
    fmt::format_to(add, "quillory_source_failures_total{{source=\"{}\"}} {}\n", labelValue(source),
                   counts.failures.n.load());
  return out;
}

// `name` and `label` go out as given; the map's keys are escaped. An empty map leaves the header
// alone.
std::string gaugeText(std::string_view name, std::string_view help, std::string_view label,
                      const std::map<std::string, long long>& values) {
  std::string out;
  family(out, name, "gauge", help);
  for (const auto& [key, value] : values)
    fmt::format_to(std::back_inserter(out), "{}{{{}=\"{}\"}} {}\n", name, label, labelValue(key), value);
  return out;
}

std::string gaugeText(std::string_view name, std::string_view help, long long value) {
  std::string out;
  family(out, name, "gauge", help);
  fmt::format_to(std::back_inserter(out), "{} {}\n", name, value);
  return out;
}

}  // namespace quillory
