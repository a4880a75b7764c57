// Screening of a search's papers and its PRISMA flow, as SearchService offers them.
#include <fmt/format.h>

#include "jobs/search_service.hpp"
#include "records.hpp"
#include "util/api_error.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace quillory {

ArchiveChoice decisionChoice(std::string_view value) {
  if (value == "include") return {DecisionFilter::Include, "include"};
  if (value == "exclude") return {DecisionFilter::Exclude, "exclude"};
  if (value == "maybe") return {DecisionFilter::Maybe, "maybe"};
  if (value == "undecided") return {DecisionFilter::Undecided, "undecided"};
  throw ApiError(400, "'decision' must be include, exclude, maybe or undecided");
}

namespace {

// The decision as it will be stored: a known decision, and a reason trimmed, bounded and
// dropped when empty. A reason is kept with any decision, as the user wrote it.
std::optional<Screening> screeningOf(const NewDecision& in) {
  if (!in.decision) return std::nullopt;
  if (*in.decision != "include" && *in.decision != "exclude" && *in.decision != "maybe")
    throw ApiError(400, "'decision' must be include, exclude, maybe or null");
  Screening s{*in.decision, std::nullopt, isoNow()};
  if (in.reason) {
    auto reason = trim(*in.reason);
    auto length = utf8Length(reason);
    if (length < 0) throw ApiError(400, "'reason' must be valid UTF-8 text");
    if (length > kMaxReasonChars)
      throw ApiError(400, fmt::format("'reason' must be at most {} characters", kMaxReasonChars));
    if (!reason.empty()) s.reason = std::move(reason);
  }
  return s;
}

void mustBeCompleted(const SearchRow& row) {
  if (row.status != "completed")
    throw ApiError(409, fmt::format("Only completed searches can be screened; this search is {}", row.status));
}

}  // namespace

StoredPaper SearchService::decide(long long userId, long long id, long long paperId, const NewDecision& in) {
  auto screening = screeningOf(in);
  auto row = get(userId, id);
  mustBeCompleted(row);
  auto paper = screening_.decide(id, paperId, screening, [](const StoredPaper& p) { return paperAnswerText(p); });
  if (!paper) throw ApiError(404, "Paper not found");
  return *paper;
}

PrismaCounts SearchService::prisma(long long userId, long long id) {
  auto row = get(userId, id);
  mustBeCompleted(row);
  return screening_.prisma(row);
}

}  // namespace quillory
