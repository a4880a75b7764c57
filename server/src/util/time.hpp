// Clock helpers: times are stored and sent as ISO 8601 UTC texts ("2026-01-31T12:00:00Z").
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace quillory {

std::int64_t nowSeconds();
std::string isoTime(std::int64_t epochSeconds);
std::string isoNow();
// The time an ISO text of isoTime's form names; nothing for any other text.
std::optional<std::int64_t> parseIsoTime(const std::string& text);
// "YYYY-MM-DD" of the UTC day, the unit of the daily free-search quota.
std::string utcDay(std::int64_t epochSeconds);
int currentYear();

}  // namespace quillory
