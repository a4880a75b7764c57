// Completed searches' archives, made once and kept: in the database for every process, and as
// files in this process's state folder, sent from there by sendfile, so that a repeated download
// costs neither work nor a copy.
#pragma once
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "store/screening.hpp"
#include "store/searches.hpp"

namespace quillory {

// One archive's file, open while it is listed: a download sends a copy of its descriptor.
struct ArchiveFile {
  std::filesystem::path path;
  std::size_t size = 0;
  std::string etag;                // quoted, as the ETag header carries it
  long long screeningVersion = 0;  // of the search's decisions it was made from
  int fd = -1;
  ~ArchiveFile();
};

// A ZIP's papers: every paper, or those with one decision (or none).
struct ArchiveChoice {
  DecisionFilter filter = DecisionFilter::All;
  std::string name;  // as the download's `decision` names it; empty for every paper
};

class ArchiveCache {
 public:
  // Files live in `folder`/<search id>/, made 0700, each file 0600; at most `openFiles` of them
  // are held open.
  ArchiveCache(SearchStore& searches, std::filesystem::path folder, std::size_t openFiles = 256);

  // The archive of a completed search, made and kept on first use: every paper's in the
  // database and as a file, a choice of papers' as a file only. A copy made before the search's
  // latest decision is never given.
  std::shared_ptr<const ArchiveFile> get(const SearchRow& search, const ArchiveChoice& choice = {});
  // The archive if its file is open now and up to date; nothing otherwise (it may still be in the
  // database or on disk).
  std::shared_ptr<const ArchiveFile> inMemory(const SearchRow& search, const ArchiveChoice& choice = {});
  // Makes and keeps the archive of a search that has just completed.
  void prepare(long long searchId, long long userId);
  // Deletes the files of a deleted search.
  void forget(long long searchId);
  // Deletes the folders of searches the database no longer holds (deleted by another process).
  void sweep();

 private:
  using Key = std::pair<long long, int>;  // the search's id and the choice's filter
  static Key keyOf(long long searchId, const ArchiveChoice& choice);
  std::filesystem::path fileOf(long long searchId, const ArchiveChoice& choice, long long version,
                               const std::string& etag) const;
  std::shared_ptr<const ArchiveFile> fromDisk(const SearchRow& search, const ArchiveChoice& choice,
                                              const std::string& etag);
  std::shared_ptr<const ArchiveFile> write(const SearchRow& search, const ArchiveChoice& choice,
                                           const std::string& bytes, const std::string& etag);
  std::shared_ptr<const ArchiveFile> make(const SearchRow& search, const ArchiveChoice& choice);
  void remember(const Key& key, const std::shared_ptr<const ArchiveFile>& file);

  SearchStore& searches_;
  ScreeningStore screening_;
  const std::filesystem::path folder_;
  const std::size_t openFiles_;
  std::mutex mutex_;
  std::list<Key> order_;  // most recently used first
  std::map<Key, std::pair<std::shared_ptr<const ArchiveFile>, std::list<Key>::iterator>> files_;
};

}  // namespace quillory
