// Where a paper sits in its venue: volume, journal number and pages, as merging compares them.
#pragma once
#include <string>

namespace quillory::merging {

// Leading number of a volume or journal number ("24 Suppl 3" -> "24"); empty when there is none.
std::string leadingNumber(const std::string& text);

struct PageRange {
  std::string first, last;  // folded, e.g. "s417", "e8", "100a"; empty when unknown
};

// "S417-S429", "1297-306", "pp. 5-9", "e1002"; a count of pages ("215 p.") is no range.
PageRange parsePages(const std::string& text);

// An article number of an online journal ("e12724", "c1804"): letters, then digits.
bool articleNumber(const std::string& page);

}  // namespace quillory::merging
