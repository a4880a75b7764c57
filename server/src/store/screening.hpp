// Screening decisions on a search's papers and the counts of its PRISMA flow.
#pragma once
#include <optional>
#include <string>

#include "domain/prisma.hpp"
#include "store/database.hpp"
#include "store/searches.hpp"

namespace quillory {

class ScreeningStore {
 public:
  explicit ScreeningStore(Database& db) : db_(db) {}

  // Sets (or with nothing, clears) the decision on paper `paperId` of the search, stores its new
  // answer form, and drops the search's kept archive; all at once. Nothing when the search holds
  // no such paper.
  std::optional<StoredPaper> decide(long long searchId, long long paperId, const std::optional<Screening>& screening,
                                    const PaperAnswerOf& answerOf);
  // The flow of a search as stored now; the search must be the caller's and completed.
  PrismaCounts prisma(const SearchRow& search);

 private:
  Database& db_;
};

}  // namespace quillory
