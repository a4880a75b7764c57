#include "records.hpp"

namespace quillory {

namespace {

template <typename T>
Json orNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// Builds an object key by key: nlohmann's initializer-list form copies every value twice,
// which showed up as the main cost of the search list.
class ObjectBuilder {
 public:
  ObjectBuilder() : j_(Json::object()) {}
  template <typename T>
  ObjectBuilder& add(const char* key, T&& value) {
    j_.emplace(key, std::forward<T>(value));
    return *this;
  }
  Json take() { return std::move(j_); }

 private:
  Json j_;
};

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}

}  // namespace

Json userJson(const UserRow& u, int freeSearchesLeft) {
  return ObjectBuilder()
      .add("id", u.id)
      .add("email", u.email)
      .add("username", orNull(u.username))
      .add("is_admin", u.isAdmin)
      .add("is_active", u.isActive)
      .add("created_at", u.createdAt)
      .add("access_until", orNull(u.accessUntil))
      .add("has_subscription", u.hasSubscription)
      .add("free_searches_today", freeSearchesLeft)
      .add("preferred_language", u.preferredLanguage)
      .add("referral_code", u.referralCode)
      .add("referral_credits", static_cast<double>(u.referralCredits))
      .add("is_public", u.isPublic)
      .add("institution_id", orNull(u.institutionId))
      .take();
}

Json searchJson(const SearchRow& s) {
  return ObjectBuilder()
      .add("id", s.id)
      .add("search_query", s.query)
      .add("search_context", orNull(s.context))
      .add("researcher_names", orNull(s.researcherNames))
      .add("year_start", orNull(s.yearStart))
      .add("year_end", orNull(s.yearEnd))
      .add("num_results", s.numResults)
      .add("status", s.status)
      .add("total_results", s.totalResults)
      .add("total_found", s.totalFound)
      .add("duplicates_removed", s.duplicatesRemoved)
      .add("author_filter", orNull(s.authorFilter))
      .add("min_citations", orNull(s.minCitations))
      .add("exclude_keywords", orNull(s.excludeKeywords))
      .add("created_at", s.createdAt)
      .add("completed_at", orNull(s.completedAt))
      .add("error_message", orNull(s.errorMessage))
      .take();
}

Json paperJson(const Paper& p) {
  return ObjectBuilder()
      .add("title", p.title)
      .add("authors", join(p.authors))
      .add("year", orNull(p.year))
      .add("citations", orNull(p.citations))
      .add("source", join(p.sources))
      .add("abstract", p.abstract)
      .add("url", p.url)
      .add("venue", orNull(p.venue))
      .add("doi", orNull(p.doi))
      .add("pdf_path", orNull(p.pdfUrl))
      .add("pdf_available", p.pdfUrl.has_value())
      .add("quality_score", p.quality)
      .add("relevance_score", p.relevance)
      .take();
}

Json planJson(const PlanConfig& p) {
  return ObjectBuilder()
      .add("id", p.id)
      .add("name", p.name)
      .add("days", p.days)
      .add("price", p.price)
      .add("currency", "EUR")
      .take();
}

}  // namespace quillory
