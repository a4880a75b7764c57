// The downloadable ZIP of a completed search: papers as CSV, JSON, BibTeX and RIS, plus a manifest.
#pragma once
#include <string>
#include <vector>

#include "domain/paper.hpp"
#include "store/searches.hpp"

namespace quillory {

std::string buildArchive(const SearchRow& search, const std::vector<StoredPaper>& papers, const std::string& createdAt);

// papers.json: the search record and each paper in the record the API's result pages give, so a
// client reads both alike.
std::string toJson(const SearchRow& search, const std::vector<StoredPaper>& papers);
std::string toCsv(const std::vector<StoredPaper>& papers);
std::string toBibtex(const std::vector<StoredPaper>& papers);
std::string toRis(const std::vector<StoredPaper>& papers);

}  // namespace quillory
