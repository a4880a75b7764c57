/*
 * Finds the ZIP of a completed search in the cheapest place that has it: an open descriptor in
 * memory, then a file in the state folder, then the base64 copy in the database; it is built only
 * when none of them answers. Each copy carries the version of the decisions it was made from, so a
 * new version misses both in memory and on disk. The mutex covers just the map and its recency
 * list, which change together; building, file writes and database calls run outside it, so two
 * threads may make the same archive at once.
 */
#include "archive/archive_cache.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>

#include "archive/archive.hpp"
#include "util/digest.hpp"
#include "util/log.hpp"
#include "util/time.hpp"

namespace quillory {

namespace fs = std::filesystem;

namespace {

// The quotes are part of the value and are compared along with it; etagDigits takes them off again
// for the file's name.
std::string etagOf(const std::string& bytes) { return "\"" + hexDigest(bytes, 16) + "\""; }

// The digest inside an ETag, for a file's name: hex digits only, or nothing.
std::string etagDigits(const std::string& etag) {
  std::string digits;
  for (char c : etag) {
    if (c == '"') continue;
    // One other character discards the whole name, so a stored ETag cannot bring a slash or dot
    // into a path: "ab12" in quotes gives ab12, W/"ab12" gives nothing. The cast is needed because
    // isxdigit is undefined for negative values.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    digits.push_back(c);
  }
  return digits;
}

// A folder only the service's user may enter.
void makePrivateFolder(const fs::path& dir) {
  // create_directories returns true only when it made the folder, so one that already exists keeps
  // its permissions.
  if (fs::create_directories(dir)) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
}

std::shared_ptr<ArchiveFile> openArchive(const fs::path& path, const std::string& etag, long long version) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto file = std::make_shared<ArchiveFile>();
  // The descriptor is handed over before fstat, so the early return below closes it through the
  // destructor.
  file->fd = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return nullptr;
  file->path = path;
  file->size = static_cast<std::size_t>(st.st_size);
  file->etag = etag;
  file->screeningVersion = version;
  return file;
}

}  // namespace

// Runs when the last holder lets go. A download still holding the archive can therefore read it to
// the end after the cache has dropped it or its file has been deleted.
ArchiveFile::~ArchiveFile() {
  if (fd >= 0) ::close(fd);
}

ArchiveCache::ArchiveCache(SearchStore& searches, fs::path folder, std::size_t openFiles)
    : searches_(searches), screening_(searches.database()), folder_(std::move(folder)), openFiles_(openFiles) {
  makePrivateFolder(folder_);
}

ArchiveCache::Key ArchiveCache::keyOf(long long searchId, const ArchiveChoice& choice) {
  return {searchId, static_cast<int>(choice.filter)};
}

// Named by numbers only: the search, the choice's filter, the decisions' version and the digest
// of the bytes, so a name never holds other bytes than it did and processes may share the folder.
fs::path ArchiveCache::fileOf(long long searchId, const ArchiveChoice& choice, long long version,
                              const std::string& etag) const {
  // For search 7, filter number 2, version 5 and digest ab12 this is 7/2-5-ab12.zip inside the
  // folder.
  return folder_ / std::to_string(searchId) /
         fmt::format("{}-{}-{}.zip", static_cast<int>(choice.filter), version, etagDigits(etag));
}

std::shared_ptr<const ArchiveFile> ArchiveCache::get(const SearchRow& search, const ArchiveChoice& choice) {
  if (auto file = inMemory(search, choice)) return file;
  std::shared_ptr<const ArchiveFile> file;
  // The kept archive goes in the transaction of every decision: one there is up to date.
  if (choice.filter == DecisionFilter::All) {
    // The ETag alone is enough to look for the file; the much larger body is read only when the
    // file is missing.
    if (auto etag = searches_.archiveEtag(search.id)) file = fromDisk(search, choice, *etag);
    if (!file)
      if (auto kept = searches_.archive(search.id))
        if (auto bytes = fromBase64(kept->body)) file = write(search, choice, *bytes, kept->etag);
  }
  // A choice of papers comes here on every miss in memory: its file's name needs the digest, which
  // is not known before the bytes are made. A kept body that does not decode ends here too.
  if (!file) file = make(search, choice);
  remember(keyOf(search.id, choice), file);
  return file;
}

std::shared_ptr<const ArchiveFile> ArchiveCache::fromDisk(const SearchRow& search, const ArchiveChoice& choice,
                                                          const std::string& etag) {
  if (etagDigits(etag).empty()) return nullptr;
  return openArchive(fileOf(search.id, choice, search.screeningVersion, etag), etag, search.screeningVersion);
}

std::shared_ptr<const ArchiveFile> ArchiveCache::write(const SearchRow& search, const ArchiveChoice& choice,
                                                       const std::string& bytes, const std::string& etag) {
  // Together with the process id this gives each unfinished file a name of its own, across threads
  // and processes.
  static std::atomic<unsigned> written{0};
  const auto path = fileOf(search.id, choice, search.screeningVersion, etag);
  // The name holds the digest of the bytes, so a file already there has this content and nothing
  // is written.
  if (auto there = openArchive(path, etag, search.screeningVersion)) return there;
  makePrivateFolder(path.parent_path());
  // Written aside and renamed into place: a reader finds the whole file or none.
  const auto aside = path.parent_path() / fmt::format(".{}-{}.part", ::getpid(), written++);
  int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("the archive's file could not be created");
  bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // close stands first so that it runs even after a short write; its own failure also makes the
  // file count as incomplete.
  whole = ::close(fd) == 0 && whole;
  std::error_code ec;
  if (whole) fs::rename(aside, path, ec);
  if (!whole || ec) {
    fs::remove(aside, ec);
    throw std::runtime_error("the archive's file could not be written");
  }
  // Copies made from older decisions or by another choice's earlier version go.
  const auto prefix = fmt::format("{}-", static_cast<int>(choice.filter));
  // The dash in the prefix keeps filter 1 from matching the files of filter 10. Unfinished files
  // begin with a dot, so another writer's is left alone.
  for (const auto& entry : fs::directory_iterator(path.parent_path(), ec))
    if (entry.path() != path && entry.path().filename().string().rfind(prefix, 0) == 0) fs::remove(entry.path(), ec);
  auto file = openArchive(path, etag, search.screeningVersion);
  if (!file) throw std::runtime_error("the archive's file could not be opened");
  return file;
}

std::shared_ptr<const ArchiveFile> ArchiveCache::inMemory(const SearchRow& search, const ArchiveChoice& choice) {
  std::lock_guard lock(mutex_);
  auto it = files_.find(keyOf(search.id, choice));
  if (it == files_.end()) return nullptr;
  if (it->second.first->screeningVersion != search.screeningVersion) {
    // The list entry goes first, because the iterator to it is stored in the map entry erased
    // next.
    order_.erase(it->second.second);
    files_.erase(it);
    return nullptr;
  }
  // splice moves the node without invalidating the iterator the map holds.
  order_.splice(order_.begin(), order_, it->second.second);
  return it->second.first;
}

void ArchiveCache::prepare(long long searchId, long long userId) {
  auto search = searches_.get(searchId, userId);
  if (!search || search->status != "completed" || searches_.archiveEtag(searchId)) return;
  remember(keyOf(searchId, {}), make(*search, {}));
}

std::shared_ptr<const ArchiveFile> ArchiveCache::make(const SearchRow& search, const ArchiveChoice& choice) {
  auto bytes = buildArchive(search, searches_.allPapers(search.id, choice.filter), isoNow(), screening_.prisma(search),
                            choice.name);
  auto etag = etagOf(bytes);
  // The database keeps only the archive of every paper, so a choice goes straight to its file.
  if (choice.filter != DecisionFilter::All) return write(search, choice, bytes, etag);
  // Refused when a decision came since the search was read: this copy is then served once.
  searches_.keepArchive(search.id, StoredArchive{etag, toBase64(bytes)}, search.screeningVersion);
  // Two processes may make it at once; the one kept first is the one every later download gets.
  if (auto kept = searches_.archiveEtag(search.id); kept && *kept != etag) {
    // With A kept first and B made here, A's file is returned, or written from the database's
    // body. Only if neither can be had does B go out.
    if (auto there = fromDisk(search, choice, *kept)) return there;
    if (auto stored = searches_.archive(search.id))
      if (auto keptBytes = fromBase64(stored->body)) return write(search, choice, *keptBytes, stored->etag);
  }
  return write(search, choice, bytes, etag);
}

void ArchiveCache::remember(const Key& key, const std::shared_ptr<const ArchiveFile>& file) {
  std::lock_guard lock(mutex_);
  if (auto it = files_.find(key); it != files_.end()) {
    // A slower thread may arrive with a copy from older decisions: with version 5 held, version 4
    // changes nothing here, while another version 5 replaces the entry.
    if (it->second.first->screeningVersion > file->screeningVersion) return;
    order_.erase(it->second.second);
    files_.erase(it);
  }
  order_.push_front(key);
  files_.emplace(key, std::make_pair(file, order_.begin()));
  // Dropping an entry gives up only the cache's share; the descriptor closes once no download
  // holds it.
  while (files_.size() > openFiles_) {
    files_.erase(order_.back());
    order_.pop_back();
  }
}

void ArchiveCache::forget(long long searchId) {
  {
    std::lock_guard lock(mutex_);
    // Keys sort by search id first, so one search's entries stand together, beginning at filter
    // number 0.
    for (auto it = files_.lower_bound({searchId, 0}); it != files_.end() && it->first.first == searchId;) {
      order_.erase(it->second.second);
      it = files_.erase(it);
    }
  }
  std::error_code ec;
  fs::remove_all(folder_ / std::to_string(searchId), ec);
  if (ec) serviceLog().warn("the archive files of search {} could not be deleted: {}", searchId, ec.message());
}

void ArchiveCache::sweep() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    const auto name = entry.path().filename().string();
    // Only folders named like a search id are considered. Eighteen digits always fit a long long,
    // so stoll cannot overflow.
    if (name.empty() || name.size() > 18 || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const long long id = std::stoll(name);
    if (!searches_.exists(id)) forget(id);
  }
}

}  // namespace quillory
