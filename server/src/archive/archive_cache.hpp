// Completed searches' archives, made once and kept: in the database for every process, and the
// most recent ones in memory, so that a repeated download costs no work.
#pragma once
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "store/screening.hpp"
#include "store/searches.hpp"

namespace quillory {

struct ArchiveFile {
  std::string bytes;               // the ZIP
  std::string etag;                // quoted, as the ETag header carries it
  long long screeningVersion = 0;  // of the search's decisions it was made from
};

// A ZIP's papers: every paper, or those with one decision (or none).
struct ArchiveChoice {
  DecisionFilter filter = DecisionFilter::All;
  std::string name;  // as the download's `decision` names it; empty for every paper
};

class ArchiveCache {
 public:
  ArchiveCache(SearchStore& searches, std::size_t memoryBytes)
      : searches_(searches), screening_(searches.database()), memoryBytes_(memoryBytes) {}

  // The archive of a completed search, made and kept on first use: every paper's in the
  // database and memory, a choice of papers' in memory only. A copy made before the search's
  // latest decision is never given.
  std::shared_ptr<const ArchiveFile> get(const SearchRow& search, const ArchiveChoice& choice = {});
  // The archive if it is in memory now and up to date; nothing otherwise (it may still be in the
  // database).
  std::shared_ptr<const ArchiveFile> inMemory(const SearchRow& search, const ArchiveChoice& choice = {});
  // Makes and keeps the archive of a search that has just completed.
  void prepare(long long searchId, long long userId);

 private:
  using Key = std::string;  // the search's id and the choice's name
  static Key keyOf(long long searchId, const ArchiveChoice& choice);
  std::shared_ptr<const ArchiveFile> make(const SearchRow& search, const ArchiveChoice& choice);
  void remember(const Key& key, const std::shared_ptr<const ArchiveFile>& file);

  SearchStore& searches_;
  ScreeningStore screening_;
  std::size_t memoryBytes_;
  std::mutex mutex_;
  std::size_t held_ = 0;
  std::list<Key> order_;  // most recently used first
  std::unordered_map<Key, std::pair<std::shared_ptr<const ArchiveFile>, std::list<Key>::iterator>> files_;
};

}  // namespace quillory
