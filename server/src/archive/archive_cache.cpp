#include "archive/archive_cache.hpp"

#include <sodium.h>

#include "archive/archive.hpp"
#include "util/time.hpp"

namespace quillory {

namespace {

std::string etagOf(const std::string& bytes) {
  unsigned char digest[16];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
  char hex[2 * sizeof digest + 1];
  return std::string("\"") + sodium_bin2hex(hex, sizeof hex, digest, sizeof digest) + "\"";
}

// The ZIP is binary, which PostgreSQL's TEXT would refuse: kept in base64 on both databases.
std::string toBase64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

std::optional<std::string> fromBase64(const std::string& text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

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
    if (auto bytes = fromBase64(kept->body)) file = std::make_shared<const ArchiveFile>(ArchiveFile{std::move(*bytes), kept->etag});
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
  if (!search || search->status != "completed" || searches_.archive(searchId)) return;
  remember(searchId, make(*search));
}

std::shared_ptr<const ArchiveFile> ArchiveCache::make(const SearchRow& search) {
  ArchiveFile made{buildArchive(search, searches_.allPapers(search.id), isoNow()), {}};
  made.etag = etagOf(made.bytes);
  searches_.keepArchive(search.id, StoredArchive{made.etag, toBase64(made.bytes)});
  // Two processes may make it at once; the one kept first is the one every later download gets.
  if (auto kept = searches_.archive(search.id); kept && kept->etag != made.etag) {
    if (auto bytes = fromBase64(kept->body)) return std::make_shared<const ArchiveFile>(ArchiveFile{std::move(*bytes), kept->etag});
  }
  return std::make_shared<const ArchiveFile>(std::move(made));
}

void ArchiveCache::remember(long long searchId, const std::shared_ptr<const ArchiveFile>& file) {
  if (file->bytes.size() > memoryBytes_ / 4) return;  // one huge archive would push out every other
  std::lock_guard lock(mutex_);
  if (files_.count(searchId)) return;
  order_.push_front(searchId);
  files_.emplace(searchId, std::make_pair(file, order_.begin()));
  held_ += file->bytes.size();
  while (held_ > memoryBytes_ && !order_.empty()) {
    auto last = order_.back();
    held_ -= files_.at(last).first->bytes.size();
    files_.erase(last);
    order_.pop_back();
  }
}

}  // namespace quillory
