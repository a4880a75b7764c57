// One paper as the service keeps it, whichever source delivered it.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quillory {

struct Paper {
  std::string title;
  std::vector<std::string> authors;
  std::optional<int> year;
  std::optional<long long> citations;
  std::vector<std::string> sources;  // display names of every source that found it
  std::string abstract;
  std::string url;
  std::optional<std::string> venue;
  std::optional<std::string> doi;  // normalised: lower case, no resolver prefix
  std::optional<std::string> pdfUrl;
  std::string arxivId;  // without version suffix
  std::string pmid;
  double sourceRank = 0.0;  // 1.0 for a source's first hit, falling towards 0
  double relevance = 0.0;
  double quality = 0.0;
};

}  // namespace quillory
