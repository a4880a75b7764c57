// The JSON forms of the records the API answers with: user, search, paper, PRISMA flow and plan.
#pragma once
#include <nlohmann/json.hpp>

#include "config.hpp"
#include "domain/paper.hpp"
#include "domain/prisma.hpp"
#include "store/overview.hpp"
#include "store/searches.hpp"
#include "store/users.hpp"

namespace quillory {

using Json = nlohmann::ordered_json;

Json userJson(const UserRow& user, int freeSearchesLeft);
Json searchJson(const SearchRow& search);
// The search list answer as JSON text: {"searches": [...], "total", "page", "per_page"}.
std::string searchListText(const std::vector<SearchRow>& rows, long long total, int page, int perPage);
// The same answer written a row at a time, as the rows are read.
class SearchListText {
 public:
  explicit SearchListText(std::size_t rows);
  void add(const SearchRow& row);
  std::string finish(long long total, int page, int perPage);

 private:
  std::string out_;
  bool first_ = true;
};
// A stored paper with its number in its search ("id") and the identifiers the sources gave.
Json paperJson(const StoredPaper& paper);
// paperJson as answer text, as it is stored beside each paper.
std::string paperAnswerText(const StoredPaper& paper);
// The PRISMA flow's counts, as GET /search/{id}/prisma answers them.
Json prismaJson(const PrismaCounts& counts);
Json planJson(const PlanConfig& plan);
// The overview answer: years, sources and their combinations, venues, authors, citations and
// open access.
Json overviewJson(const SearchOverview& overview);

}  // namespace quillory
