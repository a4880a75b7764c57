#include "sources/http_fetch.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace quillory {

namespace {

struct Sink {
  std::string* body;
  std::size_t maxBytes;
  bool overflow = false;
};

size_t onData(char* ptr, size_t size, size_t nmemb, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * nmemb;
  if (sink->body->size() + n > sink->maxBytes) {
    sink->overflow = true;
    return 0;  // makes curl stop with a write error
  }
  sink->body->append(ptr, n);
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel && cancel->load() ? 1 : 0;
}

// Spaces out the requests to one source: held for a whole request when an interval is set.
class Pacer {
 public:
  static Pacer& of(const std::string& source) {
    static std::mutex registryMutex;
    static std::map<std::string, std::unique_ptr<Pacer>> pacers;
    std::lock_guard lock(registryMutex);
    auto& p = pacers[source];
    if (!p) p = std::make_unique<Pacer>();
    return *p;
  }

  std::unique_lock<std::mutex> take(long intervalMs, const std::atomic<bool>* cancel) {
    std::unique_lock lock(mutex_);
    auto due = last_ + std::chrono::milliseconds(intervalMs);
    while (std::chrono::steady_clock::now() < due && !(cancel && cancel->load()))
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - std::chrono::steady_clock::now(),
                                                                               std::chrono::milliseconds(100)));
    last_ = std::chrono::steady_clock::now();
    return lock;
  }

 private:
  std::mutex mutex_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

std::string urlEncode(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~')
      out.push_back(static_cast<char>(c));
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

FetchResult httpGet(const std::string& url, const SourceSettings& settings, const std::string& sourceName) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw SourceError(sourceName + ": could not start a request");
  std::unique_lock<std::mutex> turn;
  if (settings.minIntervalMs > 0) turn = Pacer::of(sourceName).take(settings.minIntervalMs, settings.cancel);
  if (settings.cancel && settings.cancel->load()) throw SourceError(sourceName + ": request cancelled because the service is stopping");
  FetchResult result;
  Sink sink{&result.body, settings.maxBytes};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_TIMEOUT, settings.timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, std::min(10L, settings.timeoutSeconds));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_USERAGENT, "quillory-server/0.1");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxBytes));
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, settings.cancel);
  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    if (sink.overflow || rc == CURLE_FILESIZE_EXCEEDED)
      throw SourceError(fmt::format("{}: answer larger than {} bytes", sourceName, settings.maxBytes));
    if (rc == CURLE_OPERATION_TIMEDOUT)
      throw SourceError(fmt::format("{}: no answer within {} seconds", sourceName, settings.timeoutSeconds));
    if (rc == CURLE_ABORTED_BY_CALLBACK) throw SourceError(sourceName + ": request cancelled because the service is stopping");
    throw SourceError(fmt::format("{}: request failed ({})", sourceName, curl_easy_strerror(rc)));
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  return result;
}

void checkStatus(const FetchResult& r, const std::string& sourceName) {
  if (r.status >= 200 && r.status < 300) return;
  if (r.status == 429) throw SourceError(sourceName + ": rate limit reached (HTTP 429), try again later");
  if (r.status == 401 || r.status == 403)
    throw SourceError(fmt::format("{}: request refused (HTTP {}); check the API key or the rate limit", sourceName, r.status));
  if (r.status == 503) throw SourceError(sourceName + ": temporarily unavailable (HTTP 503)");
  throw SourceError(fmt::format("{}: answered with HTTP {}", sourceName, r.status));
}

}  // namespace quillory
