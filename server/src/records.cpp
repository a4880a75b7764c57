#include "records.hpp"

namespace quillory {

namespace {

template <typename T>
Json orNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}

}  // namespace

Json userJson(const UserRow& u, int freeSearchesLeft) {
  return Json{{"id", u.id},
              {"email", u.email},
              {"username", orNull(u.username)},
              {"is_admin", u.isAdmin},
              {"is_active", u.isActive},
              {"created_at", u.createdAt},
              {"access_until", orNull(u.accessUntil)},
              {"has_subscription", u.hasSubscription},
              {"free_searches_today", freeSearchesLeft},
              {"preferred_language", u.preferredLanguage},
              {"referral_code", u.referralCode},
              {"referral_credits", static_cast<double>(u.referralCredits)},
              {"is_public", u.isPublic},
              {"institution_id", orNull(u.institutionId)}};
}

Json searchJson(const SearchRow& s) {
  return Json{{"id", s.id},
              {"search_query", s.query},
              {"search_context", orNull(s.context)},
              {"researcher_names", orNull(s.researcherNames)},
              {"year_start", orNull(s.yearStart)},
              {"year_end", orNull(s.yearEnd)},
              {"num_results", s.numResults},
              {"status", s.status},
              {"total_results", s.totalResults},
              {"total_found", s.totalFound},
              {"duplicates_removed", s.duplicatesRemoved},
              {"author_filter", orNull(s.authorFilter)},
              {"min_citations", orNull(s.minCitations)},
              {"exclude_keywords", orNull(s.excludeKeywords)},
              {"created_at", s.createdAt},
              {"completed_at", orNull(s.completedAt)},
              {"error_message", orNull(s.errorMessage)}};
}

Json paperJson(const Paper& p) {
  return Json{{"title", p.title},
              {"authors", join(p.authors)},
              {"year", orNull(p.year)},
              {"citations", orNull(p.citations)},
              {"source", join(p.sources)},
              {"abstract", p.abstract},
              {"url", p.url},
              {"venue", orNull(p.venue)},
              {"doi", orNull(p.doi)},
              {"pdf_path", orNull(p.pdfUrl)},
              {"pdf_available", p.pdfUrl.has_value()},
              {"quality_score", p.quality},
              {"relevance_score", p.relevance}};
}

Json planJson(const PlanConfig& p) {
  return Json{{"id", p.id}, {"name", p.name}, {"days", p.days}, {"price", p.price}, {"currency", "EUR"}};
}

}  // namespace quillory
