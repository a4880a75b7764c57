/*
 * Measures how far apart two strings are, with cheap tests to spare the costly one.
 * histogramDistance gives a lower bound from character counts, so a caller can drop a pair before
 * editDistance fills its table; withinOneEdit needs no table at all.
 */
#include "merging/distance.hpp"

#include <algorithm>
#include <vector>

namespace quillory::merging {

// Only a band of the table is filled, so a close pair of long titles costs little.
std::size_t editDistance(std::string_view a, std::string_view b, std::size_t limit) {
  if (a.size() > b.size()) std::swap(a, b);
  const std::size_t n = a.size(), m = b.size(), over = limit + 1;
  if (m - n > limit) return over;
  thread_local std::vector<std::size_t> prev, cur;
  prev.assign(n + 2, over);
  cur.assign(n + 2, over);
  for (std::size_t i = 0; i <= std::min(n, limit); ++i) prev[i] = i;
  for (std::size_t j = 1; j <= m; ++j) {
    // With limit 2, row 5 covers at most i = 3 to 7: cells further off the diagonal cost more than
    // 2.
    const std::size_t lo = j > limit ? j - limit : 1, hi = std::min(n, j + limit);
    cur[0] = j <= limit ? j : over;
    if (lo > 1) cur[lo - 1] = over;
    std::size_t rowMin = cur[0];
    for (std::size_t i = lo; i <= hi; ++i) {
      std::size_t v = prev[i - 1] + (a[i - 1] != b[j - 1] ? 1 : 0);
      v = std::min({v, prev[i] + 1, cur[i - 1] + 1});
      cur[i] = std::min(v, over);
      rowMin = std::min(rowMin, cur[i]);
    }
    // The next row reads this cell as prev[i]; without the reset it could hold a value from two
    // rows back.
    cur[hi + 1] = over;
    if (rowMin > limit) return over;
    std::swap(prev, cur);
  }
  return std::min(prev[n], over);
}

bool withinOneEdit(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (a.size() == b.size()) return a.substr(i + (i < a.size())) == b.substr(i + (i < b.size()));
  return a.substr(i) == b.substr(i + 1);
}

Histogram histogramOf(std::string_view s) {
  Histogram h{};
  for (unsigned char c : s) {
    std::size_t k = c >= 'a' && c <= 'z'   ? static_cast<std::size_t>(c - 'a')
                    : c >= '0' && c <= '9' ? 26u + (c - '0')
                                           : 36u;
    // Stops at 65535 instead of wrapping to 0; a capped count can only shrink the distance, which
    // stays a lower bound.
    if (h[k] < 0xFFFF) ++h[k];
  }
  return h;
}

std::size_t histogramDistance(const Histogram& a, const Histogram& b) {
  std::size_t more = 0, less = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k] > b[k]) more += a[k] - b[k];
    else less += b[k] - a[k];
  }
  // One replacement settles a surplus and a shortage together, so "abc" and "abd" give 1, not 2.
  return std::max(more, less);
}

}  // namespace quillory::merging
