// How far each source of a running search has got, written to the search as each one changes so
// that a client polling the status sees the sources answer one by one.
#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "config.hpp"
#include "sources/source.hpp"
#include "store/searches.hpp"

namespace quillory {

// The sources a search asks, in the registry's order: every enabled search source, or for a
// snowball (`links`) those that follow citation links.
std::vector<const SourceInfo*> sourcesAsked(const Config& config, bool links);

// The states of sources none of which was asked yet, as SearchRow::sourceStates holds them.
std::string waitingStates(const std::vector<const SourceInfo*>& asked);

class SourceProgress {
 public:
  SourceProgress(SearchStore& store, long long searchId, long long claim, const std::vector<const SourceInfo*>& asked);

  // Each is called from the thread asking source `i` and written at once.
  void asking(std::size_t i) { set(i, "asking", 0); }
  void done(std::size_t i, std::size_t found) { set(i, "done", found); }
  void failed(std::size_t i) { set(i, "failed", 0); }

 private:
  struct Entry {
    std::string name;
    const char* state = "waiting";
    std::size_t found = 0;
  };
  void set(std::size_t i, const char* state, std::size_t found);

  SearchStore& store_;
  long long searchId_;
  long long claim_;
  // Held while writing too: the last write of the search is always the newest state.
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace quillory
