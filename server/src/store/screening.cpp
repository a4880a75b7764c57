/*
 * Records the decision on a paper and counts a search's papers for its flow. decide writes the
 * decision, the paper's answer form and the archive's removal in one transaction. prisma starts
 * from the totals kept in the search's row, lets countDecisions reconcile them with the papers
 * stored, and adds the completed snowballs grown from the search.
 */
#include "store/screening.hpp"

#include <algorithm>
#include <map>

#include "store/paper_rows.hpp"

namespace quillory {

std::optional<StoredPaper> ScreeningStore::decide(long long searchId, long long paperId,
                                                  const std::optional<Screening>& screening,
                                                  const PaperAnswerOf& answerOf) {
  Session sql(db_);
  WriteTransaction tx(sql, db_.backend());
  // Left empty, all three are written as NULL, which is how a decision is cleared.
  std::optional<std::string> decision, reason, decidedAt;
  if (screening) {
    decision = screening->decision;
    reason = screening->reason;
    decidedAt = screening->decidedAt;
  }
  soci::statement st =
      (sql.prepare << "UPDATE papers SET decision = :d, decision_reason = :r, decided_at = :t WHERE search_id = :id "
                      "AND seq = :seq",
       soci::use(decision), soci::use(reason), soci::use(decidedAt), soci::use(searchId), soci::use(paperId));
  st.execute(true);
  // No such paper: leave before the version is raised or the archive dropped.
  if (st.get_affected_rows() != 1) return std::nullopt;
  // Read back inside the transaction, so the answer form is shaped from the new decision.
  auto paper = readPaper(sql, searchId, paperId);
  if (!paper) return std::nullopt;
  std::string answer = answerOf(*paper);
  sql << "UPDATE papers SET answer = :a WHERE search_id = :id AND seq = :seq", soci::use(answer), soci::use(searchId),
      soci::use(paperId);
  // Every archive made before this decision is out of date: the one kept goes, and the version
  // tells the copies held in memory, in this process or another, apart from a new one.
  sql << "UPDATE searches SET screening_version = screening_version + 1 WHERE id = :id", soci::use(searchId);
  sql << "DELETE FROM archives WHERE search_id = :id", soci::use(searchId);
  tx.commit();
  return paper;
}

namespace {

// Needs identified and duplicatesRemoved filled in by the caller, and the decision counts still at
// zero.
void countDecisions(soci::session& sql, long long searchId, PrismaCounts& out) {
  std::string decision, reason;
  soci::indicator decisionInd = soci::i_null, reasonInd = soci::i_null;
  long long n = 0, papers = 0;
  std::map<std::string, long long> reasons;
  soci::statement st =
      (sql.prepare << "SELECT decision, decision_reason, COUNT(*) FROM papers WHERE search_id = :id "
                      "GROUP BY decision, decision_reason",
       soci::use(searchId), soci::into(decision, decisionInd), soci::into(reason, reasonInd), soci::into(n));
  st.execute();
  while (st.fetch()) {
    papers += n;
    // Papers without a decision count towards papers only, and so end up in undecided.
    if (decisionInd != soci::i_ok) continue;
    if (decision == "include") out.included += n;
    else if (decision == "maybe") out.maybe += n;
    else if (decision == "exclude") {
      out.excluded += n;
      // A NULL and an empty reason arrive as two groups and are added up under one label.
      reasons[reasonInd == soci::i_ok && !reason.empty() ? reason : kNoReasonGiven] += n;
    }
  }
  out.screened = out.included + out.excluded + out.maybe;
  out.undecided = papers - out.screened;
  out.exclusionReasons.assign(reasons.begin(), reasons.end());
  // The map hands the reasons over in order of name, and the stable sort keeps that order among
  // equal counts.
  std::stable_sort(out.exclusionReasons.begin(), out.exclusionReasons.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  // The records neither merged away nor kept: what the filters and the number of results left out.
  out.removedOther = std::max(0LL, out.identified - out.duplicatesRemoved - papers);
  // Counts from before the service kept them all may not meet; the papers kept are what is sure.
  out.duplicatesRemoved = std::min(out.duplicatesRemoved, std::max(0LL, out.identified - papers));
  // The parts now add up to identified. With 100 found, 20 duplicates and 50 papers, 30 were
  // removed otherwise. With 40 found, 10 duplicates and 50 papers, both removals become 0 and
  // identified rises to 50.
  out.identified = std::max(out.identified, papers + out.duplicatesRemoved + out.removedOther);
}

}  // namespace

PrismaCounts ScreeningStore::prisma(const SearchRow& search) {
  PrismaCounts out;
  out.perSource = search.sourceCounts;
  out.identified = search.totalFound;
  out.duplicatesRemoved = search.duplicatesRemoved;
  Session sql(db_);
  countDecisions(sql, search.id, out);
  long long snowballs = 0, identified = 0, kept = 0;
  soci::indicator ind = soci::i_null;
  // SUM over no rows is NULL, hence COALESCE; the cast is there because PostgreSQL may return a
  // sum as numeric.
  sql << "SELECT COUNT(*), CAST(COALESCE(SUM(total_found), 0) AS BIGINT), CAST(COALESCE(SUM(total_results), 0) AS "
         "BIGINT) FROM searches WHERE parent_id = :p AND user_id = :u AND kind = 'snowball' AND status = 'completed'",
      soci::use(search.id), soci::use(search.userId), soci::into(snowballs), soci::into(identified, ind),
      soci::into(kept);
  // Without a completed snowball the field stays unset, rather than showing zeros.
  if (snowballs > 0) out.citationSearching = CitationSearching{snowballs, identified, kept};
  return out;
}

}  // namespace quillory
