// How a paper's row is read back from the table, shared by the stores that read papers.
#pragma once
#include <soci/soci.h>

#include <optional>
#include <string>

#include "store/searches.hpp"
#include "util/text.hpp"

namespace quillory {

// Binds every column of kPaperColumns to a StoredPaper; the author and source lists arrive as
// their stored texts.
struct PaperBuffer {
  StoredPaper out;
  std::string authors, source;
  int inParent = 0;
  std::optional<std::string> decision, reason, decidedAt, firstSeenAt;
  int isNew = 0;

  template <typename Prep>
  void bind(Prep& p) {
    p, soci::into(out.rank), soci::into(out.paper.title), soci::into(authors), soci::into(out.paper.year),
        soci::into(out.paper.citations), soci::into(source), soci::into(out.paper.abstract), soci::into(out.paper.url),
        soci::into(out.paper.venue), soci::into(out.paper.doi), soci::into(out.paper.pdfUrl),
        soci::into(out.paper.relevance), soci::into(out.paper.quality), soci::into(out.paper.arxivId),
        soci::into(out.paper.pmid), soci::into(out.paper.volume), soci::into(out.paper.issue),
        soci::into(out.paper.pages), soci::into(out.paper.pmcid), soci::into(out.paper.preprintDoi), soci::into(out.id),
        soci::into(out.paper.openalexId), soci::into(out.paper.s2Id), soci::into(out.paper.seedLinks),
        soci::into(out.paper.relation), soci::into(inParent), soci::into(decision), soci::into(reason),
        soci::into(decidedAt), soci::into(isNew), soci::into(firstSeenAt);
  }

  StoredPaper take() const {
    StoredPaper s = out;
    s.paper.inParent = inParent != 0;
    s.paper.authors = splitList(authors, ';');
    s.paper.sources = splitList(source, ',');
    s.isNew = isNew != 0;
    s.firstSeenAt = firstSeenAt.value_or("");
    if (decision) s.screening = Screening{*decision, reason, decidedAt.value_or("")};
    return s;
  }
};

// Followed by "WHERE ..." and the order.
inline const char* kPaperColumns =
    "SELECT rank, title, authors, year, citations, source, abstract, url, venue, doi, pdf_url, relevance_score, "
    "quality_score, arxiv_id, pmid, volume, issue, pages, pmcid, preprint_doi, seq, openalex_id, s2_id, seed_links, "
    "relation, in_parent, decision, decision_reason, decided_at, is_new, first_seen_at FROM papers ";

// The condition a decision filter adds after "WHERE search_id = :id": fixed texts only, so no
// request text reaches the statement.
inline const char* decisionClause(DecisionFilter filter) {
  switch (filter) {
    case DecisionFilter::Include: return "AND decision = 'include' ";
    case DecisionFilter::Exclude: return "AND decision = 'exclude' ";
    case DecisionFilter::Maybe: return "AND decision = 'maybe' ";
    case DecisionFilter::Undecided: return "AND decision IS NULL ";
    case DecisionFilter::All: break;
  }
  return "";
}

// The condition that keeps only the papers not marked seen, after the decision's.
inline const char* newClause(bool onlyNew) { return onlyNew ? "AND is_new = 1 " : ""; }

// One paper of a search by its number, on a session the caller holds (inside its transaction).
inline std::optional<StoredPaper> readPaper(soci::session& sql, long long searchId, long long seq) {
  PaperBuffer b;
  auto prep = (sql.prepare << std::string(kPaperColumns) + "WHERE search_id = :id AND seq = :seq", soci::use(searchId),
               soci::use(seq));
  b.bind(prep);
  soci::statement st(prep);
  if (!st.execute(true)) return std::nullopt;
  return b.take();
}

}  // namespace quillory
