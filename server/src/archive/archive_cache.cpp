#include "archive/archive_cache.hpp"

#include <fmt/format.h>

#include "archive/archive.hpp"
#include "util/digest.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {

std::string etagOf(const std::string& bytes) { return "\"" + hexDigest(bytes, 16) + "\""; }

}  // namespace

ArchiveCache::Key ArchiveCache::keyOf(long long searchId, const ArchiveChoice& choice) {
  return fmt::format("{}:{}", searchId, choice.name);
}

std::shared_ptr<const ArchiveFile> ArchiveCache::get(const SearchRow& search, const ArchiveChoice& choice) {
  if (auto file = inMemory(search, choice)) return file;
  std::shared_ptr<const ArchiveFile> file;
  // The kept archive goes in the transaction of every decision: one there is up to date.
  if (choice.filter == DecisionFilter::All) {
    if (auto kept = searches_.archive(search.id)) {
      if (auto bytes = fromBase64(kept->body))
        file = std::make_shared<const ArchiveFile>(ArchiveFile{std::move(*bytes), kept->etag, search.screeningVersion});
    }
  }
  if (!file) file = make(search, choice);
  remember(keyOf(search.id, choice), file);
  return file;
}

std::shared_ptr<const ArchiveFile> ArchiveCache::inMemory(const SearchRow& search, const ArchiveChoice& choice) {
  std::lock_guard lock(mutex_);
  auto it = files_.find(keyOf(search.id, choice));
  if (it == files_.end()) return nullptr;
  if (it->second.first->screeningVersion != search.screeningVersion) {
    held_ -= it->second.first->bytes.size();
    order_.erase(it->second.second);
    files_.erase(it);
    return nullptr;
  }
  order_.splice(order_.begin(), order_, it->second.second);
  return it->second.first;
}

void ArchiveCache::prepare(long long searchId, long long userId) {
  auto search = searches_.get(searchId, userId);
  if (!search || search->status != "completed" || searches_.archiveEtag(searchId)) return;
  remember(keyOf(searchId, {}), make(*search, {}));
}

std::shared_ptr<const ArchiveFile> ArchiveCache::make(const SearchRow& search, const ArchiveChoice& choice) {
  ArchiveFile made{buildArchive(search, searches_.allPapers(search.id, choice.filter), isoNow(),
                                screening_.prisma(search), choice.name),
                   {},
                   search.screeningVersion};
  made.etag = etagOf(made.bytes);
  if (choice.filter != DecisionFilter::All) return std::make_shared<const ArchiveFile>(std::move(made));
  // Refused when a decision came since the search was read: this copy is then served once.
  searches_.keepArchive(search.id, StoredArchive{made.etag, toBase64(made.bytes)}, search.screeningVersion);
  // Two processes may make it at once; the one kept first is the one every later download gets.
  if (auto etag = searches_.archiveEtag(search.id); etag && *etag != made.etag) {
    if (auto kept = searches_.archive(search.id))
      if (auto bytes = fromBase64(kept->body))
        return std::make_shared<const ArchiveFile>(ArchiveFile{std::move(*bytes), kept->etag, search.screeningVersion});
  }
  return std::make_shared<const ArchiveFile>(std::move(made));
}

void ArchiveCache::remember(const Key& key, const std::shared_ptr<const ArchiveFile>& file) {
  if (file->bytes.size() > memoryBytes_ / 4) return;  // one huge archive would push out every other
  std::lock_guard lock(mutex_);
  if (auto it = files_.find(key); it != files_.end()) {
    if (it->second.first->screeningVersion >= file->screeningVersion) return;
    held_ -= it->second.first->bytes.size();
    order_.erase(it->second.second);
    files_.erase(it);
  }
  order_.push_front(key);
  files_.emplace(key, std::make_pair(file, order_.begin()));
  held_ += file->bytes.size();
  while (held_ > memoryBytes_ && !order_.empty()) {
    auto last = order_.back();
    held_ -= files_.at(last).first->bytes.size();
    files_.erase(last);
    order_.pop_back();
  }
}

}  // namespace quillory
