/*
 * Serves the metrics address and builds what its two paths answer. A request's method and path
 * pick a reply builder, which runs inside answered so that an exception becomes an error reply,
 * and send then writes, logs and counts the result. The metrics text joins counters held in this
 * process with gauges read from the database on each call.
 */
#include "http/probe_routes.hpp"

#include <fmt/format.h>

#include <chrono>

#include "sources/transfer_engine.hpp"
#include "store/admin_store.hpp"
#include "store/source_store.hpp"
#include "util/metrics.hpp"

namespace quillory {

namespace {

// Status stays at the Reply default of 200; the content type has to be replaced, since a Reply is
// otherwise labelled as JSON.
Reply metricsReply(const Probes& probes) {
  Reply r;
  r.body = probes.metricsText();
  r.contentType = "text/plain; version=0.0.4; charset=utf-8";
  return r;
}

}  // namespace

// Asks the database on each call and keeps no result, so the answer turns back to 200 as soon as
// the check succeeds again.
Reply healthReply(const std::function<bool()>& databaseAnswers) {
  if (databaseAnswers()) return json(200, Json{{"status", "ok"}});
  return json(503, Json{{"status", "unavailable"}, {"error", "The database does not answer"}});
}

restinio::default_request_handler_t makeMetricsHandler(const Probes& probes) {
  // Every answer ends its connection: scrapes are seconds apart, and a server that keeps no
  // connection open has none left to end when it stops.
  auto answer = [](const restinio::request_handle_t& req, Reply r, std::string_view route) {
    auto start = std::chrono::steady_clock::now();
    r.close = true;
    send(req, std::move(r), start, route);
    return restinio::request_accepted();
  };
  // Captures a copy of `probes`, because the handler outlives this call and the reference passed
  // in may not.
  return [probes, answer](const restinio::request_handle_t& req) {
    const auto method = req->header().method();
    const bool reads = method == restinio::http_method_get() || method == restinio::http_method_head();
    const auto path = req->header().path();
    if (reads && path == "/metrics")
      return answer(req, answered(req, [&] { return metricsReply(probes); }), "/metrics");
    if (reads && path == "/healthz")
      return answer(req, answered(req, [&] { return healthReply(probes.databaseAnswers); }), "/healthz");
    // A known path with another method, such as POST /metrics, also ends here as a 404.
    return answer(req, json(404, Json{{"error", "Not found"}}), kUnmatched);
  };
}

std::string metricsText(AdminStore& adminStore, const SourceAnswerStore* answerCache) {
  auto text = metrics().exposition();
  auto counter = [&text](std::string_view name, std::string_view help, long long value) {
    text += fmt::format("# HELP {0} {1}\n# TYPE {0} counter\n{0} {2}\n", name, help, value);
  };
  // With the cache off both series are left out, rather than reported as 0.
  if (answerCache) {
    counter("quillory_source_cache_hits_total", "Source requests answered from the shared cache.", answerCache->hits());
    counter("quillory_source_cache_misses_total", "Source requests the shared cache could not answer.",
            answerCache->misses());
  }
  const auto& engine = TransferEngine::shared();
  counter("quillory_source_transfers_total", "Source requests sent by this process.", engine.started());
  counter("quillory_source_connections_total", "Connections opened for them; the rest reused one.",
          engine.connections());
  // The query runs before any gauge is appended, so when it throws, the text keeps the counters
  // above, has no search gauges and reports quillory_database_up as 0. The scrape itself still
  // succeeds.
  try {
    auto byStatus = adminStore.searchesByStatus();
    text += gaugeText("quillory_searches", "Searches in the database, by state.", "state", byStatus);
    text +=
        gaugeText("quillory_search_queue_depth", "Searches waiting for a worker (state pending).", byStatus["pending"]);
    text += gaugeText("quillory_database_up", "Whether the database answered this scrape.", 1);
  } catch (const std::exception&) {
    text += gaugeText("quillory_database_up", "Whether the database answered this scrape.", 0);
  }
  return text;
}

}  // namespace quillory
