// A record's profile: everything merging compares about it, worked out once per record.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/paper.hpp"
#include "merging/authors.hpp"
#include "merging/identifiers.hpp"
#include "merging/pages.hpp"
#include "merging/titles.hpp"

namespace quillory::merging {

struct Profile {
  Identifiers ids;
  bool preprint = false;
  std::vector<TitleForm> titles;  // the whole title first, then its parts in other languages
  bool translatedTitle = false;
  std::vector<AuthorForm> authors;
  std::optional<int> year;
  std::vector<std::string> venueWords;
  std::string venueCompact;
  std::string volume, issue;
  PageRange pages;
  // A digest of the record as it came: an order of records and pairs that the order in which
  // the sources answered cannot change.
  std::uint64_t fingerprint = 0;
};

Profile makeProfile(const Paper& p);

// FNV-1a over one field, with a separator after it.
std::uint64_t fnv(std::uint64_t h, std::string_view s);
constexpr std::uint64_t kFnvSeed = 1469598103934665603ull;

}  // namespace quillory::merging
