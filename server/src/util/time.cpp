/*
 * Converts between epoch seconds and UTC calendar text, with both formatters and the year going
 * through one gmtime_r breakdown, so the host's time zone never shifts a result.
 */
#include "util/time.hpp"

#include <chrono>
#include <ctime>

namespace quillory {

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

static std::tm utcTm(std::int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  // Fills the caller's own struct; plain gmtime would share one static buffer between threads.
  gmtime_r(&tt, &tm);
  return tm;
}

std::string isoTime(std::int64_t t) {
  auto tm = utcTm(t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string isoNow() { return isoTime(nowSeconds()); }

std::optional<std::int64_t> parseIsoTime(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
  // strptime stops after the Z, so trailing text such as "Z+1" is refused here.
  if (!end || *end != '\0') return std::nullopt;
  // timegm reads the fields as UTC, where mktime would apply the local zone.
  return static_cast<std::int64_t>(timegm(&tm));
}

std::string utcDay(std::int64_t t) {
  auto tm = utcTm(t);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

int currentYear() { return utcTm(nowSeconds()).tm_year + 1900; }

}  // namespace quillory
