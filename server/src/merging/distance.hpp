// Distances between folded texts, cheap enough to compare every candidate pair of titles.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillory::merging {

// Edit distance of a and b, or limit + 1 once it is known to be above limit.
std::size_t editDistance(std::string_view a, std::string_view b, std::size_t limit);

// At most one letter inserted, deleted or replaced.
bool withinOneEdit(std::string_view a, std::string_view b);

// Letter and digit counts: the edit distance of two texts is at least the larger of what one
// has more of than the other, which rules out most pairs without filling a table.
using Histogram = std::array<std::uint16_t, 37>;

Histogram histogramOf(std::string_view s);
std::size_t histogramDistance(const Histogram& a, const Histogram& b);

}  // namespace quillory::merging
