// What the sources' answers and terms need from the database: a cache of answers shared by every
// process, and each source's next allowed start, booked by all of them.
#pragma once
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "sources/source.hpp"
#include "store/database.hpp"

namespace quillory {

class SourceAnswerStore : public AnswerCache {
 public:
  SourceAnswerStore(Database& db, long keepSeconds) : db_(db), keepSeconds_(keepSeconds) {}

  std::optional<std::string> find(const std::string& key, const std::string& source) override;
  void keep(const std::string& key, const std::string& source, const std::string& body) override;

  long long hits() const { return hits_; }
  long long misses() const { return misses_; }

 private:
  Database& db_;
  long keepSeconds_;
  std::atomic<long long> hits_{0}, misses_{0}, kept_{0};
};

class SourcePacingStore : public SharedPacer {
 public:
  explicit SourcePacingStore(Database& db) : db_(db) {}
  // PostgreSQL only: SQLite serves one process, whose own queues keep the sources' terms.
  std::optional<std::chrono::milliseconds> reserve(const std::string& source, long intervalMs,
                                                   std::chrono::milliseconds longestWait) override;

 private:
  Database& db_;
};

}  // namespace quillory
