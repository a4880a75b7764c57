// The source adapter interface: one scholarly API turned into common paper records.
// An adapter lives in one file under sources/adapters/ and registers itself with SourceRegistrar.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/paper.hpp"

namespace quillory {

struct SourceQuery {
  std::string text;
  std::optional<int> yearStart;
  std::optional<int> yearEnd;
  std::optional<std::string> author;
  int wanted = 100;
  // A re-run's: only records that reached the source since this time (seconds since 1970, UTC),
  // as far as the source can tell them apart. Sources that can only filter by publication date
  // ask from kRecentMarginDays before it, as a paper's date may lie before the day it was indexed.
  std::optional<std::int64_t> since;
};

inline constexpr int kRecentMarginDays = 30;
// "YYYY-MM-DD" of the day `days` before `since`, for sources' publication date filters.
std::string recentDay(std::int64_t since, int days = kRecentMarginDays);

// A paper of a parent search whose citation links a snowball follows, by the identifiers the
// sources gave it (empty when unknown).
struct Seed {
  long long id = 0;  // its number in the parent search
  std::string doi, openalexId, pmid, arxivId, s2Id;
};

struct LinkQuery {
  std::vector<Seed> seeds;
  bool references = false;  // the works the seeds cite
  bool citations = false;   // the works that cite the seeds
  int wanted = 500;         // the citing works a source is asked for, at most about
};

// How this process spaces out its requests to one source, over all workers.
struct Pacing {
  long intervalMs = 0;    // least time between the starts of two requests; 0: none
  int maxConcurrent = 0;  // most requests in flight at once; 0: no limit
};

// Source answers kept for the same request later, by any process of the deployment. The key is a
// digest of the request (keys included, so nothing secret is kept in the clear). Both calls throw
// when the store cannot be reached, with a text fit for the log.
class AnswerCache {
 public:
  virtual ~AnswerCache() = default;
  virtual std::optional<std::string> find(const std::string& key, const std::string& source) = 0;
  virtual void keep(const std::string& key, const std::string& source, const std::string& body) = 0;
};

// Answers fetched during one adapter call, kept in the cache only once the adapter has read them
// all: an answer it could not read is asked for again next time instead of being reused.
class FetchedAnswers {
 public:
  void add(std::string key, std::string body);
  // Into the cache; a failed write is logged, and the answers stay with the search that got them.
  void keepIn(AnswerCache& cache, const std::string& source);

 private:
  std::mutex mutex_;  // the pages of one call are fetched side by side
  std::vector<std::pair<std::string, std::string>> answers_;
};

// Spaces one source's requests over every process that shares the database, so a source's terms
// hold however many processes serve. Turns are measured by the database's clock: the processes'
// clocks may disagree.
class SharedPacer {
 public:
  virtual ~SharedPacer() = default;
  // Books the next start for `source`, at least `intervalMs` after the one booked before it, and
  // returns how long from now until it. When that start lies more than `longestWait` ahead,
  // nothing is booked and nothing returned. Throws when the store cannot be reached, with a text
  // fit for the log.
  virtual std::optional<std::chrono::milliseconds> reserve(const std::string& source, long intervalMs,
                                                           std::chrono::milliseconds longestWait) = 0;
};

struct SourceSettings {
  std::string id;  // names the source's pacing; the display name for texts
  std::string baseUrl;
  std::string key;
  std::string contactEmail;
  long timeoutSeconds = 30;
  std::size_t maxBytes = 32u << 20;
  Pacing pacing;
  // Retries after a 429 or 503 whose answer says how long to wait, when that wait fits in
  // timeoutSeconds.
  int maxRetries = 2;
  const std::atomic<bool>* cancel = nullptr;
  AnswerCache* cache = nullptr;        // none: every request goes to the source
  SharedPacer* sharedPacer = nullptr;  // none: pacing holds within this process
  // Where new answers wait for the adapter to have read them (set by readingAnswers); none: an
  // answer is not kept, even with a cache.
  FetchedAnswers* fetched = nullptr;
};

// The longest reason a source failure is given, in bytes: the reason is stored three times with
// the search and shown on every list page, and a source may send any text to put in it.
inline constexpr std::size_t kLongestSourceReason = 300;
// `reason` cut to kLongestSourceReason bytes on a character boundary, marked with an ellipsis.
std::string boundedReason(std::string_view reason);

// A source that could not deliver. The text is the reason alone ("rate limit reached (HTTP
// 429)"): the caller knows which source it asked and puts the name in front where needed.
class SourceError : public std::runtime_error {
 public:
  explicit SourceError(std::string_view reason) : std::runtime_error(boundedReason(reason)) {}
};

class Source {
 public:
  virtual ~Source() = default;
  virtual std::vector<Paper> search(const SourceQuery& query, const SourceSettings& settings) const = 0;
  // The works linked to the seeds, each naming the seeds it is linked to (Paper::referencedBy,
  // Paper::citing); a reference known only by its DOI may come without a title. Asked only of
  // sources registered with followsLinks.
  virtual std::vector<Paper> linked(const LinkQuery& query, const SourceSettings& settings) const;
  // The records of works named by DOI, to fill references another source named only so. Asked
  // only of sources registered with fillsByDoi.
  virtual std::vector<Paper> byDoi(const std::vector<std::string>& dois, const SourceSettings& settings) const;
};

// A service that knows open-access copies by DOI but is no search engine (Unpaywall).
class PdfFinder {
 public:
  virtual ~PdfFinder() = default;
  // The address of an open PDF, nothing when the DOI is unknown or has none; throws SourceError.
  virtual std::optional<std::string> pdfFor(const std::string& doi, const SourceSettings& settings) const = 0;
};

struct SourceInfo {
  std::string id{};           // option and configuration name, e.g. "openalex"
  std::string displayName{};  // the name papers carry, e.g. "OpenAlex"
  std::string defaultUrl{};
  // Place in every list of sources, including a merged paper's "source" text.
  int order = 0;
  bool takesKey = false;
  bool needsKey = false;           // off without one
  bool needsContactEmail = false;  // off without one
  // The source's terms, as pacing: they may grant more to a caller with a key or an address.
  std::function<Pacing(bool hasKey, bool hasContactEmail)> pacing{};
  std::function<std::unique_ptr<Source>()> make{};              // set for search sources
  std::function<std::unique_ptr<PdfFinder>()> makePdfFinder{};  // set for PDF finders
  bool followsLinks = false;                                    // answers Source::linked
  bool fillsByDoi = false;                                      // answers Source::byDoi
};

// Every registered source, in `order`.
const std::vector<SourceInfo>& sourceRegistry();
const SourceInfo* findSource(std::string_view id);

struct SourceRegistrar {
  explicit SourceRegistrar(SourceInfo info);
};

// A merged paper names its sources in the one order users see everywhere, whichever source's
// record the merge started from.
void orderSources(Paper& p);

// Normalisation shared by adapters and merging.
std::string normaliseDoi(std::string_view doi);
std::string stripArxivVersion(std::string_view id);

// The longest request address a source is sent: proxies and servers refuse longer ones.
inline constexpr std::size_t kLongestUrl = 4000;
// `values` (as they go into the address) in runs of at most `most`, each run's values joined by
// `separatorChars` within `budgetChars`: an OR filter or id list that keeps its address short.
// A value longer than the budget alone is left out.
std::vector<std::vector<std::string>> batches(const std::vector<std::string>& values, std::size_t most,
                                              std::size_t budgetChars, std::size_t separatorChars);

// Helpers for adapters.
// Text with markup tags removed, the common entities decoded and white space collapsed (JATS
// abstracts, titles with <i> or <sub>).
std::string plainText(std::string_view markup);
// Text that may carry HTML, as indexes pass a publisher's text on: tags dropped, entities
// decoded, also where the markup was escaped once more ("&lt;p&gt;"), and a '<' that opens no tag
// kept as text ("p < 0.05"); white space collapsed.
std::string htmlText(std::string_view text);
// White space runs collapsed to one space, ends trimmed, invalid UTF-8 replaced.
std::string collapseSpace(std::string_view s);
// "Surname, Given" as "Given Surname"; other forms unchanged.
std::string givenFirst(std::string_view name);
// sourceRank from each paper's place in the source's answer.
void rankInOrder(std::vector<Paper>& papers);
// Bounds every field of a paper from outside and drops links that are not http(s).
void boundPaper(Paper& p);

}  // namespace quillory
