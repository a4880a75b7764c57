#include "sources/http_fetch.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "util/text.hpp"

namespace quillory {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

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

// Keeps the headers of the last answer only: a redirect or an interim answer starts afresh.
size_t onHeader(char* ptr, size_t size, size_t nitems, void* user) {
  auto* lines = static_cast<std::vector<HeaderLine>*>(user);
  std::string_view line(ptr, size * nitems);
  if (line.rfind("HTTP/", 0) == 0) {
    lines->clear();
    return size * nitems;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos && lines->size() < 200)
    lines->push_back({asciiLower(trim(line.substr(0, colon))), trim(line.substr(colon + 1))});
  return size * nitems;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel && cancel->load() ? 1 : 0;
}

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// Sleeps until `until`, waking early when the service stops; false if it did.
bool sleepUntil(Clock::time_point until, const std::atomic<bool>* cancel) {
  for (auto now = Clock::now(); now < until; now = Clock::now()) {
    if (cancelled(cancel)) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(until - now, milliseconds(100)));
  }
  return !cancelled(cancel);
}

// Spaces out one source's requests across every worker of the process. Only that source's
// callers ever wait here, and only for the start time and the in-flight slot the source's terms
// grant; the lock itself is held for a few instructions, never across a request.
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

  // Waits for a free slot and the next start time; false when the service stops meanwhile.
  // Throws SourceError when so many requests wait for this source that this one's turn would
  // come only after `patience`.
  bool enter(const Pacing& pacing, const std::atomic<bool>* cancel, Clock::duration patience) {
    Clock::time_point start;
    {
      std::unique_lock lock(mutex_);
      const auto giveUp = Clock::now() + patience;
      while (pacing.maxConcurrent > 0 && active_ >= pacing.maxConcurrent) {
        if (cancelled(cancel)) return false;
        if (Clock::now() >= giveUp) throw SourceError(busy(patience));
        freed_.wait_for(lock, milliseconds(100));
      }
      start = std::max(Clock::now(), next_);
      if (start > giveUp) throw SourceError(busy(patience));
      ++active_;
      next_ = start + milliseconds(pacing.intervalMs);
    }
    if (sleepUntil(start, cancel)) return true;
    leave();
    return false;
  }

  static std::string busy(Clock::duration patience) {
    return fmt::format("too many searches waiting for this source: no turn within the {} s time-out",
                       std::chrono::ceil<std::chrono::seconds>(patience).count());
  }

  void leave() {
    {
      std::lock_guard lock(mutex_);
      --active_;
    }
    freed_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  int active_ = 0;
  Clock::time_point next_{};
};

struct Turn {
  Pacer* pacer = nullptr;
  ~Turn() {
    if (pacer) pacer->leave();
  }
};

std::optional<long long> wholeNumber(std::string_view s) {
  if (s.empty() || s.size() > 15 || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return std::stoll(std::string(s));
}

// "2026-12-01T10:00:00Z", "2026-12-01T10:00:00.5+01:00", "2026-12-01 10:00:00" (taken as UTC).
std::optional<std::chrono::system_clock::time_point> isoTime(const std::string& s) {
  std::tm tm{};
  int consumed = 0;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%*1[T ]%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec, &consumed) != 6)
    return std::nullopt;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  std::string_view rest = std::string_view(s).substr(static_cast<std::size_t>(consumed));
  if (!rest.empty() && rest[0] == '.') rest.remove_prefix(std::min(rest.find_first_not_of("0123456789", 1), rest.size()));
  long offset = 0;
  if (rest.size() >= 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    auto h = wholeNumber(rest.substr(1, 2)), m = wholeNumber(rest.substr(4, 2));
    if (!h || !m) return std::nullopt;
    offset = (rest[0] == '-' ? -1 : 1) * (*h * 3600 + *m * 60);
  } else if (!rest.empty() && rest != "Z") {
    return std::nullopt;
  }
  auto t = timegm(&tm);
  if (t == -1) return std::nullopt;
  return std::chrono::system_clock::from_time_t(t - offset);
}

std::optional<std::chrono::system_clock::time_point> dateValue(const std::string& value) {
  if (auto iso = isoTime(value)) return iso;
  auto t = curl_getdate(value.c_str(), nullptr);  // the HTTP date forms
  if (t == -1) return std::nullopt;
  return std::chrono::system_clock::from_time_t(t);
}

milliseconds until(std::chrono::system_clock::time_point when, std::chrono::system_clock::time_point now) {
  return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(when - now));
}

const std::string* header(const std::vector<HeaderLine>& headers, std::string_view name) {
  for (const auto& h : headers)
    if (h.name == name) return &h.value;
  return nullptr;
}

}  // namespace

std::optional<milliseconds> askedWait(const std::vector<HeaderLine>& headers, long status,
                                      std::chrono::system_clock::time_point now) {
  using std::chrono::seconds;
  // Retry-After (RFC 9110) and CORE's name for it: seconds to wait, or the moment to go on.
  for (std::string_view name : {"retry-after", "x-ratelimit-retry-after"}) {
    if (const auto* v = header(headers, name)) {
      if (auto n = wholeNumber(*v)) return seconds(*n);
      if (auto when = dateValue(*v)) return until(*when, now);
    }
  }
  if (status != 429) return std::nullopt;
  // When the allowance comes back: seconds from now, or a Unix time.
  if (const auto* v = header(headers, "x-ratelimit-reset")) {
    if (auto n = wholeNumber(*v)) return *n > 1000000000 ? until(std::chrono::system_clock::from_time_t(*n), now) : seconds(*n);
    if (auto when = dateValue(*v)) return until(*when, now);
  }
  // Crossref's window ("1s"): a throttled caller waits for the next one.
  if (const auto* v = header(headers, "x-rate-limit-interval")) {
    std::string_view s = *v;
    bool ms = s.size() > 2 && s.substr(s.size() - 2) == "ms";
    if (ms || (!s.empty() && s.back() == 's')) {
      if (auto n = wholeNumber(s.substr(0, s.size() - (ms ? 2 : 1)))) return ms ? milliseconds(*n) : milliseconds(seconds(*n));
    }
  }
  return std::nullopt;
}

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

namespace {

// One request, no pacing and no retries.
FetchResult perform(const std::string& url, const SourceSettings& settings, curl_slist* headerList, std::vector<HeaderLine>& headers) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw SourceError("could not start a request");
  FetchResult result;
  headers.clear();
  Sink sink{&result.body, settings.maxBytes};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_TIMEOUT, settings.timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, std::min(10L, settings.timeoutSeconds));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_USERAGENT, "quillory-server/0.1");
  if (headerList) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &headers);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxBytes));
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, settings.cancel);
  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    if (sink.overflow || rc == CURLE_FILESIZE_EXCEEDED) throw SourceError(fmt::format("answer larger than {} bytes", settings.maxBytes));
    if (rc == CURLE_OPERATION_TIMEDOUT) throw SourceError(fmt::format("no answer within {} seconds", settings.timeoutSeconds));
    if (rc == CURLE_ABORTED_BY_CALLBACK) throw SourceError("request cancelled because the service is stopping");
    throw SourceError(fmt::format("request failed ({})", curl_easy_strerror(rc)));
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  char* location = nullptr;
  if (result.status >= 300 && result.status < 400 && curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
    result.redirect = location;
  return result;
}

// Scheme, host and port: what must stay the same for a key header to travel along.
std::string origin(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  std::string out;
  for (auto part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* value = nullptr;
    if (curl_url_get(u.get(), part, &value, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) == CURLUE_OK && value) {
      out += asciiLower(value);
      curl_free(value);
    }
    out.push_back('|');
  }
  return out;
}

}  // namespace

FetchResult httpGet(const std::string& url, const SourceSettings& settings, const std::vector<std::string>& headers) {
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(nullptr, &curl_slist_free_all);
  for (const auto& line : headers) {
    auto* grown = curl_slist_append(headerList.get(), line.c_str());
    if (!grown) throw SourceError("could not start a request");
    headerList.release();
    headerList.reset(grown);
  }
  Pacer& pacer = Pacer::of(settings.id);
  std::vector<HeaderLine> answerHeaders;
  std::string target = url;
  int attempt = 0, hops = 0;
  for (;;) {
    FetchResult r;
    {
      if (!pacer.enter(settings.pacing, settings.cancel, std::chrono::seconds(settings.timeoutSeconds)))
        throw SourceError("request cancelled because the service is stopping");
      Turn turn{&pacer};
      r = perform(target, settings, headerList.get(), answerHeaders);
    }
    // Redirects are followed here rather than by curl, so that a key sent in a header never
    // goes to another host.
    if (!r.redirect.empty()) {
      if (++hops > 3) throw SourceError("too many redirects");
      if (origin(r.redirect) != origin(target)) headerList.reset();
      target = r.redirect;
      continue;
    }
    r.retries = attempt;
    if (r.status != 429 && r.status != 503) return r;
    auto wait = askedWait(answerHeaders, r.status, std::chrono::system_clock::now());
    if (!wait || attempt >= settings.maxRetries) return r;
    if (*wait > std::chrono::seconds(settings.timeoutSeconds)) {
      r.refusedWaitSeconds = std::chrono::ceil<std::chrono::seconds>(*wait).count();
      r.allowedWaitSeconds = settings.timeoutSeconds;
      return r;
    }
    if (!sleepUntil(Clock::now() + *wait, settings.cancel)) throw SourceError("request cancelled because the service is stopping");
    ++attempt;
  }
}

void checkStatus(const FetchResult& r) {
  if (r.status >= 200 && r.status < 300) return;
  std::string what;
  if (r.status == 429) what = "rate limit reached (HTTP 429)";
  else if (r.status == 503) what = "temporarily unavailable (HTTP 503)";
  else if (r.status == 401 || r.status == 403)
    throw SourceError(fmt::format("request refused (HTTP {}); check the API key or the rate limit", r.status));
  else throw SourceError(fmt::format("answered with HTTP {}", r.status));
  if (r.refusedWaitSeconds)
    what += fmt::format("; it asks for a wait of {} s, longer than the {} s time-out", *r.refusedWaitSeconds, r.allowedWaitSeconds);
  else if (r.retries > 0) what += fmt::format(" again after {} {}", r.retries, r.retries == 1 ? "retry" : "retries");
  throw SourceError(what);
}

}  // namespace quillory
