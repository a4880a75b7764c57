// The service's HTTP servers: the API on --listen and, given --metrics-listen, the probes on an
// address of their own.
#pragma once
#include <restinio/all.hpp>

#include <functional>

#include "config.hpp"

namespace quillory {

// Serves `api` on config.httpThreads threads and `metrics` on a thread of its own, until SIGINT
// or SIGTERM; gives the exit code. `started` runs once both are set up, before the API's first
// request; `signalled` when the signal comes; `stopping` once the API takes no more requests,
// before its kept-alive connections end, so that answers still owed go out on them.
int serveHttp(const Config& config, restinio::default_request_handler_t api,
              restinio::default_request_handler_t metrics, const std::function<void()>& started,
              const std::function<void()>& signalled, const std::function<void()>& stopping);

}  // namespace quillory
