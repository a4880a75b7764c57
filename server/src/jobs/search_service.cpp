/*
 * Checks a user's requests about searches and carries them out through the stores. New searches,
 * plain or snowball, are validated first and end in enqueue, which applies the daily limit, stores
 * the row as pending and calls wake_. Methods that read a single search go through get first,
 * which throws 404 when the user has no such search; the paper queries after it take only the
 * search id. Exports and archives also require a completed search. Refusals are thrown as ApiError
 * with an HTTP status.
 */
#include "jobs/search_service.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "archive/archive.hpp"
#include "jobs/source_progress.hpp"
#include "records.hpp"
#include "util/api_error.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {

// Trims an optional text, drops it when empty, and bounds its length.
std::optional<std::string> optionalText(const std::optional<std::string>& raw, const char* field, long maxChars) {
  if (!raw) return std::nullopt;
  auto t = trim(*raw);
  // Blank text becomes absent, so the rest of the code has one way of saying "not given".
  if (t.empty()) return std::nullopt;
  auto len = utf8Length(t);
  // A negative length marks invalid UTF-8; without this test it would pass the upper bound below.
  if (len < 0) throw ApiError(400, fmt::format("{} must be valid UTF-8 text", field));
  if (len > maxChars) throw ApiError(400, fmt::format("{} must be at most {} characters", field, maxChars));
  return t;
}

}  // namespace

SearchRow SearchService::create(long long userId, const NewSearch& in) {
  SearchRow row;
  row.userId = userId;
  row.query = trim(in.query);
  auto qlen = utf8Length(row.query);
  if (qlen < 0) throw ApiError(400, "Query must be valid UTF-8 text");
  if (qlen < 3) throw ApiError(400, "Query must be at least 3 characters");
  if (qlen > 500) throw ApiError(400, "Query must be at most 500 characters");

  // Next year is the last one accepted: during 2030, 2031 passes and 2032 is refused.
  const int lastYear = currentYear() + 1;
  auto year = [&](const std::optional<long long>& y, const char* field) -> std::optional<int> {
    if (!y) return std::nullopt;
    if (*y < 1900 || *y > lastYear) throw ApiError(400, fmt::format("{} must be between 1900 and {}", field, lastYear));
    // The range check above comes first, so narrowing to int cannot change the value.
    return static_cast<int>(*y);
  };
  row.yearStart = year(in.yearStart, "year_start");
  row.yearEnd = year(in.yearEnd, "year_end");
  if (row.yearStart && row.yearEnd && *row.yearStart > *row.yearEnd)
    throw ApiError(400, "year_start must not be after year_end");
  long long n = in.numResults.value_or(100);
  // Checked as long long, before the cast, so a huge number is refused instead of wrapping into
  // the range.
  if (n < 10 || n > 500) throw ApiError(400, "num_results must be between 10 and 500");
  row.numResults = static_cast<int>(n);
  if (in.minCitations && (*in.minCitations < 0 || *in.minCitations > 100000000))
    throw ApiError(400, "min_citations must be between 0 and 100000000");
  row.minCitations = in.minCitations;
  row.context = optionalText(in.context, "context", 2000);
  row.researcherNames = optionalText(in.researcherNames, "researcher_names", 500);
  row.authorFilter = optionalText(in.authorFilter, "author_filter", 200);
  row.excludeKeywords = optionalText(in.excludeKeywords, "exclude_keywords", 500);
  // Comes after every check, so a refused field does not use up one of the day's free searches.
  enqueue(userId, row);
  return row;
}

// Shared end of create and createSnowball. The caller must have set the user, the kind and the
// validated fields; status, creation time and source states are filled in here, in the caller's
// row.
void SearchService::enqueue(long long userId, SearchRow& row) {
  auto user = accounts_.profile(userId);
  // The && stops early for users with access, so their searches take nothing from the free count,
  // which goes by UTC day.
  if (!accounts_.hasAccess(user) && !users_.takeFreeSearch(userId, utcDay(nowSeconds()), config_.freeSearchesPerDay))
    throw ApiError(429, fmt::format("Daily limit of {} free searches reached. Choose a plan or try again tomorrow.",
                                    config_.freeSearchesPerDay));
  row.status = "pending";
  row.createdAt = isoNow();
  row.sourceStates = waitingStates(sourcesAsked(config_, row.kind == "snowball"));
  searches_.create(row);
  // Called only once the row is stored, so whoever is woken can already find it.
  if (wake_) wake_();
}

SearchPage SearchService::list(long long userId, int page, int perPage, const std::optional<std::string>& status,
                               bool newestFirst) {
  // Pages count from 1: page 3 with 20 per page skips 40 rows.
  auto listing = searches_.list(userId, status, newestFirst, perPage, (page - 1) * perPage);
  return SearchPage{std::move(listing.rows), listing.total};
}

std::string SearchService::listText(long long userId, int page, int perPage, const std::optional<std::string>& status,
                                    bool newestFirst) {
  // Each row is added to the text as the store hands it over, without collecting the rows first;
  // the total is known only after the last, so finish takes it.
  SearchListText text(static_cast<std::size_t>(perPage));
  auto total = searches_.listEach(userId, status, newestFirst, perPage, (page - 1) * perPage,
                                  [&text](const SearchRow& row) { text.add(row); });
  return text.finish(total, page, perPage);
}

SearchRow SearchService::get(long long userId, long long id) {
  // The user id is part of the lookup, so another user's search gives the same 404 as one that
  // does not exist.
  auto row = searches_.get(id, userId);
  if (!row) throw ApiError(404, "Search not found");
  return *row;
}

// The row from get is dropped: the call is there for its 404, as the paper query has no user id to
// check against.
std::vector<StoredPaper> SearchService::papers(long long userId, long long id, int page, int perPage) {
  get(userId, id);
  return searches_.papers(id, perPage, (page - 1) * perPage);
}

SearchOverview SearchService::overview(long long userId, long long id) {
  get(userId, id);
  return searches_.overview(id);
}

void SearchService::remove(long long userId, long long id) {
  if (!searches_.remove(id, userId)) throw ApiError(404, "Search not found");
  // Reached only when the store removed the search for this user, so a wrong or foreign id cannot
  // drop an archive.
  archives_.forget(id);
}

std::string SearchService::resultsPageText(long long userId, long long id, int page, int perPage, DecisionFilter filter,
                                           bool onlyNew) {
  auto search = get(userId, id);
  auto answers = searches_.paperAnswers(
      id, perPage, (page - 1) * perPage, [](const StoredPaper& p) { return paperAnswerText(p); }, filter, onlyNew);
  // The total must count the same papers the page is drawn from. Without a decision filter the row
  // already holds it, for all papers or for the new ones; only a decision filter costs a counting
  // query.
  const long long total = filter == DecisionFilter::All && !onlyNew ? search.totalResults
                          : filter == DecisionFilter::All           ? search.newResults
                                                                    : searches_.countPapers(id, filter, onlyNew);
  // An estimate to save regrowth: 64 for the frame, and each answer with its comma. If it falls
  // short, the string still grows.
  std::size_t size = 64;
  for (const auto& a : answers) size += a.size() + 1;
  std::string out;
  out.reserve(size);
  // The answers are JSON texts already and are joined as they are; doubled braces are fmt's way of
  // writing a single one.
  fmt::format_to(std::back_inserter(out), "{{\"papers\":[{}],\"total\":{},\"page\":{},\"per_page\":{}}}",
                 fmt::join(answers, ","), total, page, perPage);
  return out;
}

namespace {

// "Unknown paper ids: 7, 9", naming at most the first ten.
std::string unknownIdsText(const std::vector<long long>& unknown) {
  constexpr std::size_t kNamed = 10;
  // The min keeps the end iterator inside the vector. Of 12 unknown ids, ten are named and "and 2
  // more" follows.
  std::vector<long long> named(unknown.begin(), unknown.begin() + static_cast<long>(std::min(unknown.size(), kNamed)));
  auto text = fmt::format("Unknown paper ids: {}", fmt::join(named, ", "));
  if (unknown.size() > kNamed) text += fmt::format(" and {} more", unknown.size() - kNamed);
  return text;
}

}  // namespace

namespace {

// "References of 3 papers of “graph neural networks”": what a snowball follows, for lists.
std::string snowballTitle(const std::string& direction, std::size_t seeds, const std::string& parentQuery) {
  // Any other value reads as both directions, so the caller must have checked it, as
  // createSnowball does.
  const char* what = direction == "backward"  ? "References of"
                     : direction == "forward" ? "Papers citing"
                                              : "References and citations of";
  // A snowball of a snowball quotes its parent's title: bounded, so nesting cannot grow it.
  return fmt::format("{} {} paper{} of \u201c{}\u201d", what, seeds, seeds == 1 ? "" : "s",
                     utf8Truncate(parentQuery, 400));
}

}  // namespace

SearchRow SearchService::createSnowball(long long userId, long long parentId, const NewSnowball& in) {
  if (!in.direction) throw ApiError(400, "'direction' is required: backward, forward or both");
  if (*in.direction != "backward" && *in.direction != "forward" && *in.direction != "both")
    throw ApiError(400, "'direction' must be backward, forward or both");
  long long n = in.numResults.value_or(500);
  if (n < 10 || n > 2000) throw ApiError(400, "num_results must be between 10 and 2000");
  // A missing list means every paper of the parent; an empty one is refused so that it is not
  // mistaken for that.
  if (in.paperIds && in.paperIds->empty()) throw ApiError(400, "'paper_ids' must name at least one paper");
  auto parent = get(userId, parentId);
  if (parent.status != "completed")
    throw ApiError(422, fmt::format("Only a completed search can be snowballed; this search is {}", parent.status));
  std::vector<long long> seeds;
  if (in.paperIds) {
    // The binary search below needs these ids in ascending order, so paperIds has to return them
    // sorted.
    auto held = searches_.paperIds(parentId);
    std::vector<long long> unknown;
    for (auto id : *in.paperIds) {
      // A repeated id is followed once, in the place of its first mention: 7, 9, 7 gives the seeds
      // 7 and 9.
      if (std::find(seeds.begin(), seeds.end(), id) != seeds.end()) continue;
      if (std::binary_search(held.begin(), held.end(), id)) seeds.push_back(id);
      else unknown.push_back(id);
    }
    // One unknown id refuses the whole request, so a snowball never quietly follows fewer papers
    // than were named.
    if (!unknown.empty()) throw ApiError(422, unknownIdsText(unknown));
  } else {
    seeds = searches_.paperIds(parentId);
    if (seeds.empty()) throw ApiError(422, "The search has no papers to follow");
  }
  // Placed after both branches: it counts named papers without their repeats, and also covers a
  // parent followed whole.
  if (seeds.size() > kMostSeeds)
    throw ApiError(422, fmt::format("A snowball follows at most {} papers; {} were given", kMostSeeds, seeds.size()));
  SearchRow row;
  row.userId = userId;
  row.kind = "snowball";
  row.parentId = parentId;
  row.direction = *in.direction;
  row.seedIds = std::move(seeds);
  row.includeKnown = in.includeKnown;
  row.numResults = static_cast<int>(n);
  // The count is read from row.seedIds because `seeds` has been moved from by now.
  row.query = snowballTitle(*row.direction, row.seedIds.size(), parent.query);
  enqueue(userId, row);
  return row;
}

std::string SearchService::exportText(long long userId, long long id, const PaperFormat& format,
                                      const std::optional<std::vector<long long>>& paperIds) {
  auto row = get(userId, id);
  if (row.status != "completed")
    throw ApiError(409, fmt::format("Only completed searches can be exported; this search is {}", row.status));
  auto papers = searches_.allPapers(id);
  if (!paperIds) return format.write(row, papers);
  // Maps each id to its place in `papers`, so a long list of ids needs no scan per id.
  std::unordered_map<long long, std::size_t> byId;
  for (std::size_t i = 0; i < papers.size(); ++i) byId.emplace(papers[i].id, i);
  std::vector<StoredPaper> chosen;
  std::vector<long long> unknown;
  // Chosen papers go in the order of the request, not the store's, and are copied, so an id given
  // twice goes in twice.
  for (auto paperId : *paperIds) {
    auto it = byId.find(paperId);
    if (it == byId.end()) unknown.push_back(paperId);
    else chosen.push_back(papers[it->second]);
  }
  if (!unknown.empty()) throw ApiError(400, unknownIdsText(unknown));
  return format.write(row, chosen);
}

// Makes the same checks as archive, so both refuse the same requests; they differ only in calling
// inMemory instead of get on archives_.
std::shared_ptr<const ArchiveFile> SearchService::archiveAtHand(long long userId, long long id,
                                                                const ArchiveChoice& choice) {
  auto row = get(userId, id);
  if (row.status != "completed")
    throw ApiError(409, fmt::format("Only completed searches can be downloaded; this search is {}", row.status));
  return archives_.inMemory(row, choice);
}

std::shared_ptr<const ArchiveFile> SearchService::archive(long long userId, long long id, const ArchiveChoice& choice) {
  // The lookup comes before the status test, so another user's search gives 404 and its status is
  // not disclosed.
  auto row = get(userId, id);
  if (row.status != "completed")
    throw ApiError(409, fmt::format("Only completed searches can be downloaded; this search is {}", row.status));
  return archives_.get(row, choice);
}

}  // namespace quillory
