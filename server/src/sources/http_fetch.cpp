#include "sources/http_fetch.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstdlib>
#include <ctime>
#include <future>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "sources/transfer_engine.hpp"
#include "util/digest.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::optional<long long> wholeNumber(std::string_view s) {
  if (s.empty() || s.size() > 15 || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return std::stoll(std::string(s));
}

// "2026-12-01T10:00:00Z", "2026-12-01T10:00:00.5+01:00", "2026-12-01 10:00:00" (taken as UTC).
std::optional<std::chrono::system_clock::time_point> isoTime(const std::string& s) {
  std::tm tm{};
  int consumed = 0;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%*1[T ]%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec, &consumed) != 6)
    return std::nullopt;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  std::string_view rest = std::string_view(s).substr(static_cast<std::size_t>(consumed));
  if (!rest.empty() && rest[0] == '.')
    rest.remove_prefix(std::min(rest.find_first_not_of("0123456789", 1), rest.size()));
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
    if (auto n = wholeNumber(*v))
      return *n > 1000000000 ? until(std::chrono::system_clock::from_time_t(*n), now) : seconds(*n);
    if (auto when = dateValue(*v)) return until(*when, now);
  }
  // Crossref's window ("1s"): a throttled caller waits for the next one.
  if (const auto* v = header(headers, "x-rate-limit-interval")) {
    std::string_view s = *v;
    bool ms = s.size() > 2 && s.substr(s.size() - 2) == "ms";
    if (ms || (!s.empty() && s.back() == 's')) {
      if (auto n = wholeNumber(s.substr(0, s.size() - (ms ? 2 : 1))))
        return ms ? milliseconds(*n) : milliseconds(seconds(*n));
    }
  }
  return std::nullopt;
}

std::string urlEncode(std::string_view s) {
  if (s.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw std::length_error("text too long for a URL");
  // Everything but the unreserved characters of RFC 3986 is escaped, so a query's '&', '+' or
  // '#' stays inside its parameter. libcurl ignores the handle since 7.82.
  std::unique_ptr<char, decltype(&curl_free)> escaped(curl_easy_escape(nullptr, s.data(), static_cast<int>(s.size())),
                                                      &curl_free);
  if (!escaped) throw std::bad_alloc();
  return escaped.get();
}

namespace {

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

namespace {

// What the cache knows a request by: the source, the address and the header lines, digested.
std::string cacheKey(const std::string& source, const std::string& url, const std::vector<std::string>& headers) {
  std::string text = source + '\n' + url;
  for (const auto& h : headers) text += '\n' + h;
  return hexDigest(text);
}

// A kept answer to the request, if the cache has one. A cache that cannot be read is no reason
// to fail the source: the source is asked instead.
std::optional<std::string> keptAnswer(const SourceSettings& settings, const std::string& key) {
  try {
    return settings.cache->find(key, settings.id);
  } catch (const std::exception& e) {
    serviceLog().warn("{} {}: answer cache not read, asking the source: {}", isoNow(), settings.id, e.what());
    return std::nullopt;
  }
}

// The wait until this process's turn at the source, booked over every process that shares the
// database; nothing when the pacing could not be booked there, and the request is paced within
// this process instead. Throws SourceError when no turn comes within the time-out: such a request
// books nothing, so it takes no turn from the requests that can wait for theirs.
std::optional<milliseconds> sharedTurn(const SourceSettings& settings) {
  std::optional<milliseconds> wait;
  try {
    wait = settings.sharedPacer->reserve(settings.id, settings.pacing.intervalMs,
                                         std::chrono::seconds(settings.timeoutSeconds));
  } catch (const std::exception& e) {
    serviceLog().warn("{} {}: turn not booked in the database, paced within this process: {}", isoNow(), settings.id,
                      e.what());
    return std::nullopt;
  }
  if (!wait) throw SourceError(noTurnText(settings.timeoutSeconds));
  return wait;
}

}  // namespace

namespace {

FetchResult fetch(const std::string& url, const std::string* body, const SourceSettings& settings,
                  const std::vector<std::string>& headers) {
  std::string key;
  if (settings.cache) {
    key = cacheKey(settings.id, body ? url + '\n' + *body : url, headers);
    if (auto body = keptAnswer(settings, key)) {
      FetchResult kept;
      kept.status = 200;
      kept.body = std::move(*body);
      kept.fromCache = true;
      return kept;
    }
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(nullptr, &curl_slist_free_all);
  for (const auto& line : headers) {
    auto* grown = curl_slist_append(headerList.get(), line.c_str());
    if (!grown) throw SourceError("could not start a request");
    headerList.release();
    headerList.reset(grown);
  }
  auto& engine = TransferEngine::shared();
  std::string target = url;
  int attempt = 0, hops = 0;
  Clock::time_point notBefore{};
  for (;;) {
    Transfer t;
    t.url = target;
    if (body) {
      t.post = true;
      t.body = *body;
    }
    t.headers = headerList.get();
    t.timeoutSeconds = settings.timeoutSeconds;
    t.maxBytes = settings.maxBytes;
    t.cancel = settings.cancel;
    t.queue = settings.id;
    t.pacing = settings.pacing;
    t.notBefore = notBefore;
    t.giveUpAt = Clock::now() + std::chrono::seconds(settings.timeoutSeconds);
    if (settings.sharedPacer && settings.pacing.intervalMs > 0) {
      // The booking spaces this request from every process's, this one's included.
      if (auto wait = sharedTurn(settings)) {
        t.notBefore = std::max(notBefore, Clock::now() + *wait);
        t.pacing.intervalMs = 0;
      }
    }
    auto answer = engine.submit(std::move(t)).get();
    if (!answer.error.empty()) throw SourceError(answer.error);
    FetchResult r;
    r.status = answer.status;
    r.body = std::move(answer.body);
    // Redirects are followed here rather than by curl, so that a key sent in a header never
    // goes to another host.
    if (!answer.redirect.empty()) {
      if (++hops > 3) throw SourceError("too many redirects");
      if (origin(answer.redirect) != origin(target)) headerList.reset();
      target = answer.redirect;
      continue;
    }
    r.retries = attempt;
    if (r.status != 429 && r.status != 503) {
      // Kept once the adapter has read it (readingAnswers).
      if (settings.cache && settings.fetched && r.status >= 200 && r.status < 300) settings.fetched->add(key, r.body);
      return r;
    }
    auto wait = askedWait(answer.headers, r.status, std::chrono::system_clock::now());
    if (!wait || attempt >= settings.maxRetries) return r;
    if (*wait > std::chrono::seconds(settings.timeoutSeconds)) {
      r.refusedWaitSeconds = std::chrono::ceil<std::chrono::seconds>(*wait).count();
      r.allowedWaitSeconds = settings.timeoutSeconds;
      return r;
    }
    // The retry waits in the source's queue, holding nothing.
    notBefore = Clock::now() + *wait;
    ++attempt;
  }
}

}  // namespace

FetchResult httpGet(const std::string& url, const SourceSettings& settings, const std::vector<std::string>& headers) {
  return fetch(url, nullptr, settings, headers);
}

FetchResult httpPost(const std::string& url, const std::string& body, const SourceSettings& settings,
                     const std::vector<std::string>& headers) {
  return fetch(url, &body, settings, headers);
}

std::vector<FetchResult> httpGetAll(const std::vector<std::string>& urls, const SourceSettings& settings,
                                    const std::vector<std::string>& headers) {
  // Each request waits for its answer on a thread of its own; the engine runs them side by side
  // as far as the source's queue allows.
  std::vector<std::future<FetchResult>> later;
  for (std::size_t i = 1; i < urls.size(); ++i)
    later.push_back(std::async(std::launch::async, [&, i] { return httpGet(urls[i], settings, headers); }));
  std::vector<FetchResult> out;
  std::exception_ptr failure;
  auto collect = [&](auto&& get) {
    try {
      out.push_back(get());
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  if (!urls.empty()) collect([&] { return httpGet(urls[0], settings, headers); });
  for (auto& f : later) collect([&] { return f.get(); });
  if (failure) std::rethrow_exception(failure);
  return out;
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
    what += fmt::format("; it asks for a wait of {} s, longer than the {} s time-out", *r.refusedWaitSeconds,
                        r.allowedWaitSeconds);
  else if (r.retries > 0) what += fmt::format(" again after {} {}", r.retries, r.retries == 1 ? "retry" : "retries");
  throw SourceError(what);
}

}  // namespace quillory
