/*
 * Serves the ZIP of a search from memory, else from the database, and builds it only when neither
 * has it. The creation time goes into the ZIP and the etag is a digest of the bytes, so two builds
 * of one search can differ; make therefore compares its etag with the one the database kept.
 * mutex_ guards order_, files_ and held_, and is not held during database work or building.
 */
#include "archive/archive_cache.hpp"

#include "archive/archive.hpp"
#include "util/digest.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {

std::string etagOf(const std::string& bytes) { return "\"" + hexDigest(bytes, 16) + "\""; }

}  // namespace

std::shared_ptr<const ArchiveFile> ArchiveCache::get(const SearchRow& search) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = files_.find(search.id); it != files_.end()) {
      order_.splice(order_.begin(), order_, it->second.second);
      return it->second.first;
    }
  }
  std::shared_ptr<const ArchiveFile> file;
  if (auto kept = searches_.archive(search.id)) {
    if (auto bytes = fromBase64(kept->body))
      file = std::make_shared<const ArchiveFile>(ArchiveFile{std::move(*bytes), kept->etag});
  }
  if (!file) file = make(search);
  remember(search.id, file);
  return file;
}

std::shared_ptr<const ArchiveFile> ArchiveCache::inMemory(long long searchId) {
  std::lock_guard lock(mutex_);
  auto it = files_.find(searchId);
  if (it == files_.end()) return nullptr;
  order_.splice(order_.begin(), order_, it->second.second);
  return it->second.first;
}

void ArchiveCache::prepare(long long searchId, long long userId) {
  auto search = searches_.get(searchId, userId);
  // Nothing to do when this user has no such search, it is not completed, or the database already
  // holds its archive.
  if (!search || search->status != "completed" || searches_.archiveEtag(searchId)) return;
  remember(searchId, make(*search));
}

std::shared_ptr<const ArchiveFile> ArchiveCache::make(const SearchRow& search) {
  ArchiveFile made{buildArchive(search, searches_.allPapers(search.id), isoNow()), {}};
  made.etag = etagOf(made.bytes);
  searches_.keepArchive(search.id, StoredArchive{made.etag, toBase64(made.bytes)});
  // Two processes may make it at once; the one kept first is the one every later download gets.
  if (auto etag = searches_.archiveEtag(search.id); etag && *etag != made.etag) {
    if (auto kept = searches_.archive(search.id))
      if (auto bytes = fromBase64(kept->body))
        return std::make_shared<const ArchiveFile>(ArchiveFile{std::move(*bytes), kept->etag});
  }
  return std::make_shared<const ArchiveFile>(std::move(made));
}

void ArchiveCache::remember(long long searchId, const std::shared_ptr<const ArchiveFile>& file) {
  if (file->bytes.size() > memoryBytes_ / 4) return;  // one huge archive would push out every other
  std::lock_guard lock(mutex_);
  // Two threads can miss at once and both arrive here; a second entry would count its bytes twice
  // in held_.
  if (files_.count(searchId)) return;
  order_.push_front(searchId);
  files_.emplace(searchId, std::make_pair(file, order_.begin()));
  held_ += file->bytes.size();
  // Drops from the least recently used end. The new file is at most a quarter of the budget and
  // sits in front, so it stays; downloads under way keep their file through the shared_ptr.
  while (held_ > memoryBytes_ && !order_.empty()) {
    auto last = order_.back();
    held_ -= files_.at(last).first->bytes.size();
    files_.erase(last);
    order_.pop_back();
  }
}

}  // namespace quillory
