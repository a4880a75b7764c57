// Outgoing HTTP GET for source adapters: pacing per source, retries the source asks for,
// time-out, answer size cap and cancellation.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "sources/source.hpp"

namespace quillory {

struct FetchResult {
  long status = 0;
  std::string body;
  int retries = 0;  // repeats after a 429 or 503
  // Set when the source asked for a wait longer than the time-out allows, in seconds.
  std::optional<long> refusedWaitSeconds;
  long allowedWaitSeconds = 0;
  std::string redirect;  // where a 3xx answer points
};

// Paces the request by `settings.pacing` against every other request of this process to the
// same source, and on 429 or 503 waits as the answer asks and tries again (at most
// settings.maxRetries times). Throws SourceError when the request cannot be carried out.
// `headers` are whole header lines ("x-api-key: ..."); keys travel only there or in the URL,
// and neither is ever logged.
FetchResult httpGet(const std::string& url, const SourceSettings& settings, const std::vector<std::string>& headers = {});

// Throws SourceError with an honest reason for refusals and throttling; returns for 2xx.
void checkStatus(const FetchResult& r);

std::string urlEncode(std::string_view s);

// The wait a throttled or unavailable answer asks for, from Retry-After or the source's own
// rate headers; nothing when it names none. Exposed for the unit tests.
struct HeaderLine {
  std::string name;  // lower case
  std::string value;
};
std::optional<std::chrono::milliseconds> askedWait(const std::vector<HeaderLine>& headers, long status,
                                                   std::chrono::system_clock::time_point now);

}  // namespace quillory
