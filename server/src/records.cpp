/*
 * Turns users, searches, papers, plans and statistics into the JSON that the service answers with.
 * Most functions build a Json tree through ObjectBuilder. Searches go through writeSearch, which
 * hands the fields to one of two writers with the same `field` overloads: JsonOut for a tree,
 * TextOut for text appended straight to a string. A search list is written as text in a fixed
 * order: the constructor of SearchListText opens it, add writes one row, and finish closes it and
 * gives the string away.
 */
#include "records.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <iterator>
#include <map>

#include "util/text.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {

// An absent value becomes an explicit null, so the key stays in the answer and clients need not
// tell a missing key from an empty one.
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
    // emplace does not overwrite: if a key is added twice, the first value stays. Passing an
    // rvalue moves it into the tree, which is why larger parts are handed over with std::move.
    j_.emplace(key, std::forward<T>(value));
    return *this;
  }
  // Moves the object out, so the builder is spent afterwards and take comes last in the chain.
  Json take() { return std::move(j_); }

 private:
  Json j_;
};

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

namespace {

// JSON the service wrote itself, kept as text: the list copies it out unparsed.
struct JsonText {
  // Only a reference: the row that owns the text must outlive this view. The separate type also
  // makes overload resolution pick the raw JSON writer instead of the one that quotes strings.
  const std::string& text;
};

// A search's alert as its record shows it: null without one, times as ISO texts.
struct AlertView {
  const SearchRow& s;
  std::optional<std::string> lastRunAt() const {
    return s.lastRerun ? std::optional(isoTime(*s.lastRerun)) : std::nullopt;
  }
  std::optional<std::string> nextRunAt() const {
    return s.alertNextRun ? std::optional(isoTime(*s.alertNextRun)) : std::nullopt;
  }
};

// The search record's fields, written once for both outputs below.
template <typename Out>
void writeSearch(Out& o, const SearchRow& s) {
  // The type of each value picks the `field` overload, so a new field of another type needs a
  // fitting overload in both JsonOut and TextOut.
  o.field("id", s.id);
  o.field("search_query", s.query);
  o.field("search_context", s.context);
  o.field("researcher_names", s.researcherNames);
  o.field("year_start", s.yearStart);
  o.field("year_end", s.yearEnd);
  o.field("num_results", s.numResults);
  o.field("status", s.status);
  o.field("total_results", s.totalResults);
  o.field("total_found", s.totalFound);
  o.field("duplicates_removed", s.duplicatesRemoved);
  o.field("author_filter", s.authorFilter);
  o.field("min_citations", s.minCitations);
  o.field("exclude_keywords", s.excludeKeywords);
  o.field("created_at", s.createdAt);
  o.field("completed_at", s.completedAt);
  o.field("error_message", s.errorMessage);
  o.field("source_errors", s.sourceErrors);
  o.field("kind", s.kind);
  o.field("sources", JsonText{s.sourceStates});
  o.field("alert", AlertView{s});
  o.field("new_results", s.newResults);
  o.field("updating", s.updating);
  // Other kinds end here, so for them the three keys below are absent rather than null.
  if (s.kind != "snowball") return;
  o.field("parent_id", s.parentId);
  o.field("direction", s.direction);
  // The cast is needed: TextOut takes long long, int and bool, and a std::size_t converts equally
  // well to each of them, which makes the call ambiguous.
  o.field("seed_count", static_cast<int>(s.seedIds.size()));
}

// The plain template takes whatever nlohmann converts by itself. Optionals match the more
// specialised template, and the views and source errors the non-template overloads, which win over
// a template on an equal match.
struct JsonOut {
  Json j = Json::object();
  template <typename T>
  void field(const char* key, const T& value) {
    j.emplace(key, value);
  }
  template <typename T>
  void field(const char* key, const std::optional<T>& value) {
    j.emplace(key, orNull(value));
  }
  void field(const char* key, const JsonText& raw) {
    // With exceptions switched off, text that does not parse gives a discarded value. That is no
    // array, so empty text, broken text and JSON of another shape all come out as [].
    auto parsed = Json::parse(raw.text, nullptr, false);
    j.emplace(key, parsed.is_array() ? std::move(parsed) : Json::array());
  }
  void field(const char* key, const SourceErrors& errors) {
    Json o = Json::object();
    // A name that occurs twice keeps its later reason.
    for (const auto& [name, reason] : errors) o[name] = reason;
    j.emplace(key, std::move(o));
  }
  void field(const char* key, const AlertView& alert) {
    // The interval alone decides whether there is an alert; without it the run times are not shown
    // even if the row has them.
    if (!alert.s.alertEveryDays) {
      j.emplace(key, nullptr);
      return;
    }
    j.emplace(key, Json{{"every_days", *alert.s.alertEveryDays},
                        {"last_run_at", orNull(alert.lastRunAt())},
                        {"next_run_at", orNull(alert.nextRunAt())}});
  }
};

// Writes JSON text straight away: the search list is the busiest answer, and building a JSON
// tree of twenty records only to print it cost more than the database work.
class TextOut {
 public:
  // Appends to a string that the caller owns and that must outlive the writer. Each object needs
  // begin, its fields and end, in that order.
  explicit TextOut(std::string& out) : out_(out) {}
  void begin() {
    out_.push_back('{');
    first_ = true;
  }
  void end() { out_.push_back('}'); }
  void field(const char* key, long long v) { fmt::format_to(std::back_inserter(name(key)), "{}", v); }
  // Without this overload an int would be ambiguous between long long and bool.
  void field(const char* key, int v) { field(key, static_cast<long long>(v)); }
  void field(const char* key, bool v) { name(key) += v ? "true" : "false"; }
  void field(const char* key, const AlertView& alert) {
    if (!alert.s.alertEveryDays) {
      name(key) += "null";
      return;
    }
    auto& out = name(key);
    // Doubled braces are fmt's escape for a literal brace; the closing one is pushed by hand after
    // the second time.
    fmt::format_to(std::back_inserter(out), "{{\"every_days\":{},\"last_run_at\":", *alert.s.alertEveryDays);
    timeOrNull(out, alert.lastRunAt());
    out += ",\"next_run_at\":";
    timeOrNull(out, alert.nextRunAt());
    out.push_back('}');
  }
  void field(const char* key, const std::string& v) { quote(name(key), v); }
  template <typename T>
  void field(const char* key, const std::optional<T>& v) {
    // Unwraps the value and calls `field` again, so an optional string is quoted and an optional
    // number is not.
    if (v) field(key, *v);
    else name(key) += "null";
  }
  void field(const char* key, const JsonText& raw) {
    // The text is copied as it is, so it has to be valid JSON already; one stray character would
    // spoil the whole list. Empty text stands for no sources.
    if (raw.text.empty()) name(key) += "[]";
    else name(key) += raw.text;
  }
  void field(const char* key, const SourceErrors& errors) {
    auto& out = name(key);
    out.push_back('{');
    for (std::size_t i = 0; i < errors.size(); ++i) {
      // The `first_` flag tracks the fields of the record only, so this nested object places its
      // own commas.
      if (i) out.push_back(',');
      quote(out, errors[i].first);
      out.push_back(':');
      quote(out, errors[i].second);
    }
    out.push_back('}');
  }
  static void timeOrNull(std::string& out, const std::optional<std::string>& t) {
    if (t) quote(out, *t);
    else out += "null";
  }
  static void quote(std::string& out, const std::string& v) {
    out.push_back('"');
    for (unsigned char c : v) {
      if (c == '"' || c == '\\') {
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
      } else if (c < 0x20) {
        fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
      } else {
        out.push_back(static_cast<char>(c));
      }
    }
    out.push_back('"');
  }

 private:
  // Writes the separating comma, the key and the colon, and returns the string so that the caller
  // appends the value right behind them. Keys are not escaped, so they must be plain literals
  // without quotes or backslashes.
  std::string& name(const char* key) {
    if (!first_) out_.push_back(',');
    first_ = false;
    out_.push_back('"');
    out_ += key;
    out_ += "\":";
    return out_;
  }
  std::string& out_;
  bool first_ = true;
};

}  // namespace

Json searchJson(const SearchRow& s) {
  JsonOut o;
  writeSearch(o, s);
  // A member of a local is not moved implicitly on return; without std::move the whole tree would
  // be copied.
  return std::move(o.j);
}

SearchListText::SearchListText(std::size_t rows) {
  // A guess of about 1000 bytes a record, to save reallocations while rows are added: 20 rows
  // reserve 20064 bytes. Longer rows only make the string grow.
  out_.reserve(1000 * rows + 64);
  out_ = "{\"searches\":[";
}

void SearchListText::add(const SearchRow& row) {
  if (!first_) out_.push_back(',');
  first_ = false;
  // A fresh writer for each row starts its own comma count; the commas between rows come from the
  // list's own flag above.
  TextOut o(out_);
  o.begin();
  writeSearch(o, row);
  o.end();
}

std::string SearchListText::finish(long long total, int page, int perPage) {
  // The last three braces are a placeholder's end and one escaped literal brace. With no rows the
  // result is still complete: an empty array followed by the three numbers.
  fmt::format_to(std::back_inserter(out_), "],\"total\":{},\"page\":{},\"per_page\":{}}}", total, page, perPage);
  // Gives the buffer away, so finish is called once and nothing is added after it.
  return std::move(out_);
}

std::string searchListText(const std::vector<SearchRow>& rows, long long total, int page, int perPage) {
  SearchListText text(rows.size());
  for (const auto& row : rows) text.add(row);
  return text.finish(total, page, perPage);
}

namespace {

// These ids are plain strings in which empty means unknown; clients get null for that, as for the
// optional fields.
Json idOrNull(const std::string& id) { return id.empty() ? Json(nullptr) : Json(id); }

Json screeningJson(const std::optional<Screening>& s) {
  if (!s) return Json(nullptr);
  return ObjectBuilder()
      .add("decision", s->decision)
      .add("reason", orNull(s->reason))
      .add("decided_at", s->decidedAt)
      .take();
}

Json countsJson(const std::vector<std::pair<std::string, long long>>& counts) {
  Json o = Json::object();
  // Assignment, not addition: a name that occurs twice keeps its last count. No counts give an
  // empty object, not null.
  for (const auto& [name, n] : counts) o[name] = n;
  return o;
}

}  // namespace

Json paperJson(const StoredPaper& sp) {
  const Paper& p = sp.paper;
  auto out = ObjectBuilder()
                 .add("title", p.title)
                 .add("authors", fmt::format("{}", fmt::join(p.authors, ", ")))
                 .add("year", orNull(p.year))
                 .add("citations", orNull(p.citations))
                 .add("source", fmt::format("{}", fmt::join(p.sources, ", ")))
                 .add("abstract", p.abstract)
                 .add("url", p.url)
                 .add("venue", orNull(p.venue))
                 .add("doi", orNull(p.doi))
                 .add("pdf_path", orNull(p.pdfUrl))
                 .add("pdf_available", p.pdfUrl.has_value())
                 .add("quality_score", p.quality)
                 .add("relevance_score", p.relevance)
                 .add("id", sp.id)
                 .add("openalex_id", idOrNull(p.openalexId))
                 .add("pmid", idOrNull(p.pmid))
                 .add("arxiv_id", idOrNull(p.arxivId))
                 .add("s2_id", idOrNull(p.s2Id))
                 .add("screening", screeningJson(sp.screening))
                 .add("new", sp.isNew)
                 .add("first_seen_at", sp.firstSeenAt.empty() ? Json(nullptr) : Json(sp.firstSeenAt))
                 .take();
  // Only papers with a relation carry these keys; for others they are left out, not set to null.
  if (!p.relation.empty()) {
    out.emplace("seed_links", p.seedLinks);
    out.emplace("relation", p.relation);
    out.emplace("in_parent", p.inParent);
  }
  return out;
}

std::string paperAnswerText(const StoredPaper& p) {
  // Compact output with non-ASCII characters left as UTF-8. The `replace` handler puts U+FFFD in
  // place of invalid bytes, where the default would throw and lose the whole answer over one bad
  // byte in an abstract.
  return paperJson(p).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json prismaJson(const PrismaCounts& c) {
  auto out = ObjectBuilder()
                 .add("identified", Json{{"per_source", countsJson(c.perSource)}, {"total", c.identified}})
                 .add("duplicates_removed", c.duplicatesRemoved)
                 .add("removed_other", c.removedOther)
                 .add("screened", c.screened)
                 .add("included", c.included)
                 .add("excluded", c.excluded)
                 .add("exclusion_reasons", countsJson(c.exclusionReasons))
                 .add("maybe", c.maybe)
                 .add("undecided", c.undecided)
                 .take();
  // The key appears only when citation searching was counted, so its absence differs from counts
  // of zero.
  if (c.citationSearching)
    out.emplace("citation_searching", Json{{"snowballs", c.citationSearching->snowballs},
                                           {"identified", c.citationSearching->identified},
                                           {"kept", c.citationSearching->kept}});
  return out;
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

namespace {

// Papers per source (a merged paper counts for each of its sources) and per exact set of sources,
// each set sorted by name, the sets with most papers first.
Json sourcesJson(const SearchOverview& o) {
  std::map<std::vector<std::string>, long long> bySet;
  std::map<std::string, long long> perSource;
  for (const auto& [list, n] : o.sourceLists) {
    auto names = splitList(list, ',');
    // Sorting first lets unique drop repeats and makes the list a canonical key. "b,a" with 2
    // papers and "a,b" with 3 become one set of 5, and a and b each count 5, so the counts per
    // source can add up to more than the papers.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const auto& name : names) perSource[name] += n;
    bySet[names] += n;
  }
  std::vector<std::pair<std::vector<std::string>, long long>> sets(bySet.begin(), bySet.end());
  // Stable, so sets of equal size keep the map's order by name and the answer does not vary
  // between calls.
  std::stable_sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  Json per = Json::object();
  for (const auto& [name, n] : perSource) per[name] = n;
  Json combinations = Json::array();
  for (const auto& [names, n] : sets) combinations.push_back({{"sources", names}, {"papers", n}});
  return {{"per_source", std::move(per)}, {"combinations", std::move(combinations)}};
}

Json namedCounts(const std::vector<NamedCount>& rows) {
  Json out = Json::array();
  // An array rather than an object, so the order of the rows survives.
  for (const auto& r : rows) out.push_back({{"name", r.name}, {"papers", r.papers}});
  return out;
}

}  // namespace

Json overviewJson(const SearchOverview& o) {
  Json years = Json::object();
  // Object keys must be strings, so papers without a year are collected under "unknown".
  for (const auto& [year, n] : o.years) years[year ? std::to_string(*year) : "unknown"] = n;
  // With no citation data the five figures are null, while `missing` is a difference: 10 papers of
  // which 7 have a count give 3.
  Json citations{{"min", orNull(o.minCitations)}, {"q1", orNull(o.q1)},
                 {"median", orNull(o.median)},    {"q3", orNull(o.q3)},
                 {"max", orNull(o.maxCitations)}, {"missing", o.papers - o.withCitations}};
  return ObjectBuilder()
      .add("papers", o.papers)
      .add("years", std::move(years))
      .add("sources", sourcesJson(o))
      .add("venues", namedCounts(o.venues))
      .add("authors", namedCounts(o.authors))
      .add("citations", std::move(citations))
      .add("open_access", o.openAccess)
      .take();
}

}  // namespace quillory
