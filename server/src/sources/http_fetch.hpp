// Outgoing HTTP GET for source adapters: pacing per source, retries the source asks for,
// time-out, answer size cap, cancellation and the shared answer cache.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "sources/source.hpp"
#include "sources/transfer_engine.hpp"

namespace quillory {

struct FetchResult {
  long status = 0;
  std::string body;
  int retries = 0;  // repeats after a 429 or 503
  // Set when the source asked for a wait longer than the time-out allows, in seconds.
  std::optional<long> refusedWaitSeconds;
  long allowedWaitSeconds = 0;
  bool fromCache = false;  // kept from an earlier request
};

// Waits in the source's queue for the turn `settings.pacing` grants (booked across processes with
// settings.sharedPacer), and on 429 or 503 waits as the answer asks and tries again (at most
// settings.maxRetries times). Throws SourceError when the request cannot be carried out.
// `headers` are whole header lines ("x-api-key: ..."); keys travel only there or in the URL,
// and neither is ever logged.
// With settings.cache, a kept answer to the same request is returned without asking, and a new
// 2xx answer is kept once the adapter has read it (see readingAnswers).
FetchResult httpGet(const std::string& url, const SourceSettings& settings,
                    const std::vector<std::string>& headers = {});
// The same for a POST of `body` (its content type among `headers`); its answer is cached by the
// address, the headers and the body.
FetchResult httpPost(const std::string& url, const std::string& body, const SourceSettings& settings,
                     const std::vector<std::string>& headers = {});
// Several requests to one source at once (pages); answers in the order asked. Throws the first
// failure after every request has ended.
std::vector<FetchResult> httpGetAll(const std::vector<std::string>& urls, const SourceSettings& settings,
                                    const std::vector<std::string>& headers = {});

// Runs one adapter call, `call(settings)`, and keeps in settings.cache the answers it fetched
// once it has returned: an answer it could not read (it threw) is never reused.
template <typename Call>
auto readingAnswers(const SourceSettings& settings, Call&& call) {
  if (!settings.cache) return call(settings);
  FetchedAnswers fetched;
  SourceSettings reading = settings;
  reading.fetched = &fetched;
  auto result = call(static_cast<const SourceSettings&>(reading));
  fetched.keepIn(*settings.cache, settings.id);
  return result;
}

// Throws SourceError with an honest reason for refusals and throttling; returns for 2xx.
void checkStatus(const FetchResult& r);

std::string urlEncode(std::string_view s);

// The wait a throttled or unavailable answer asks for, from Retry-After or the source's own
// rate headers; nothing when it names none. Exposed for the unit tests.
std::optional<std::chrono::milliseconds> askedWait(const std::vector<HeaderLine>& headers, long status,
                                                   std::chrono::system_clock::time_point now);

}  // namespace quillory
