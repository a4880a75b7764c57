// The downloadable ZIP of a completed search: papers as CSV, JSON, BibTeX and RIS, a manifest and
// the PRISMA flow diagram.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "domain/paper.hpp"
#include "store/searches.hpp"

#include "domain/prisma.hpp"

namespace quillory {

// `only` names the decision the papers were chosen by ("include", ...), empty for every paper;
// the flow diagram always counts the whole search.
std::string buildArchive(const SearchRow& search, const std::vector<StoredPaper>& papers, const std::string& createdAt,
                         const PrismaCounts& prisma, const std::string& only = "");

// The formats a search's papers are written in: each has one writer, which makes both its file
// in the archive and the export route's answer, so the two never differ for the same papers.
struct PaperFormat {
  std::string_view name;         // as the export route's `format` names it
  std::string_view fileName;     // in the archive
  std::string_view contentType;  // of the export route's answer
  std::string (*write)(const SearchRow& search, const std::vector<StoredPaper>& papers);
};
// In the order of the archive's files.
const std::vector<PaperFormat>& paperFormats();
// Nothing for a name no format has.
const PaperFormat* paperFormat(std::string_view name);

// papers.json: the search record and each paper in the record the API's result pages give, so a
// client reads both alike.
std::string toJson(const SearchRow& search, const std::vector<StoredPaper>& papers);
std::string toCsv(const std::vector<StoredPaper>& papers);
std::string toBibtex(const std::vector<StoredPaper>& papers);
std::string toRis(const std::vector<StoredPaper>& papers);

}  // namespace quillory
