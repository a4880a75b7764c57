// The downloadable ZIP of a completed search: papers as CSV, JSON, BibTeX and RIS, plus a manifest.
#pragma once
#include <string>
#include <vector>

#include "store/searches.hpp"

namespace quillory {

std::string buildArchive(const SearchRow& search, const std::vector<StoredPaper>& papers, const std::string& createdAt);

std::string toCsv(const std::vector<StoredPaper>& papers);
std::string toBibtex(const std::vector<StoredPaper>& papers);
std::string toRis(const std::vector<StoredPaper>& papers);

}  // namespace quillory
