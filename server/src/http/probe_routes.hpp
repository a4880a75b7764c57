// The probes for operators: GET /healthz on both addresses, GET /metrics on the metrics address
// only, and the metrics text it serves.
#pragma once
#include <restinio/all.hpp>

#include <functional>
#include <string>

#include "http/reply.hpp"

namespace quillory {

class AdminStore;
class SourceAnswerStore;

// What GET /healthz and GET /metrics read.
struct Probes {
  std::function<bool()> databaseAnswers;
  // The metrics as exposition text, served only on the metrics address.
  std::function<std::string()> metricsText;
};

// The answer of /healthz: for load balancers and monitoring, so without a token.
Reply healthReply(const std::function<bool()>& databaseAnswers);

// The handler of the address given by --metrics-listen: /metrics and /healthz only.
restinio::default_request_handler_t makeMetricsHandler(const Probes& probes);

// The process's counters, the source cache's and transfers' counts, and the searches' states,
// read from the database at each scrape, so that they hold for every process on it, whichever one
// is scraped. `answerCache` is null when the source cache is off.
std::string metricsText(AdminStore& adminStore, const SourceAnswerStore* answerCache);

}  // namespace quillory
