// Completed searches' archives, made once and kept: in the database for every process, and the
// most recent ones in memory, so that a repeated download costs no work.
#pragma once
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "store/searches.hpp"

namespace quillory {

struct ArchiveFile {
  std::string bytes;  // the ZIP
  std::string etag;   // quoted, as the ETag header carries it
};

class ArchiveCache {
 public:
  ArchiveCache(SearchStore& searches, std::size_t memoryBytes) : searches_(searches), memoryBytes_(memoryBytes) {}

  // The archive of a completed search, made and kept on first use.
  std::shared_ptr<const ArchiveFile> get(const SearchRow& search);
  // The archive if it is in memory now; nothing otherwise (it may still be in the database).
  std::shared_ptr<const ArchiveFile> inMemory(long long searchId);
  // Makes and keeps the archive of a search that has just completed.
  void prepare(long long searchId, long long userId);

 private:
  std::shared_ptr<const ArchiveFile> make(const SearchRow& search);
  void remember(long long searchId, const std::shared_ptr<const ArchiveFile>& file);

  SearchStore& searches_;
  std::size_t memoryBytes_;
  std::mutex mutex_;
  std::size_t held_ = 0;
  std::list<long long> order_;  // most recently used first
  std::unordered_map<long long, std::pair<std::shared_ptr<const ArchiveFile>, std::list<long long>::iterator>> files_;
};

}  // namespace quillory
