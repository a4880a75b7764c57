// A paper as one source delivered it, for the unit tests of merging and of the archive.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "domain/paper.hpp"

namespace quillory::testing {

inline Paper paper(std::string title, std::vector<std::string> authors, int year, std::string source) {
  Paper p;
  p.title = std::move(title);
  p.authors = std::move(authors);
  p.year = year;
  p.sources = {std::move(source)};
  return p;
}

}  // namespace quillory::testing
