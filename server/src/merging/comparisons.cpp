#include "merging/comparisons.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "merging/distance.hpp"
#include "util/text.hpp"

namespace quillory::merging {

namespace {

TitleMatch compareForms(const TitleForm& a, const TitleForm& b) {
  if (a.compact.empty() || b.compact.empty()) return TitleMatch::None;
  if (a.compact == b.compact) return TitleMatch::Exact;
  const auto& s = a.compact.size() <= b.compact.size() ? a.compact : b.compact;
  const auto& l = a.compact.size() <= b.compact.size() ? b.compact : a.compact;
  const std::size_t limit = l.size() / 5;
  if (l.size() - s.size() <= limit && histogramDistance(a.letters, b.letters) <= limit) {
    auto d = editDistance(s, l, limit);
    if (d <= limit) {
      double sim = 1.0 - static_cast<double>(d) / static_cast<double>(l.size());
      if (sim >= 0.9) return TitleMatch::Near;
      if (sim >= 0.8) return TitleMatch::Close;
    }
  }
  // A subtitle or a leading label dropped, or a title cut off: one runs on from the other.
  const auto& sf = a.compact.size() <= b.compact.size() ? a : b;
  if (sf.contentWords >= 3 && s.size() >= 20) {
    const std::size_t slack = s.size() / 20;
    bool prefix = editDistance(s, std::string_view(l).substr(0, s.size()), slack) <= slack;
    bool suffix = !prefix && editDistance(s, std::string_view(l).substr(l.size() - s.size()), slack) <= slack;
    if (prefix || suffix) return s.size() >= 60 ? TitleMatch::PartialLong : TitleMatch::PartialShort;
  }
  return TitleMatch::None;
}

bool nameWordsMatch(const std::string& x, const std::string& y) {
  if (x.size() == y.size() && x == y) return x.size() >= 2;
  // One dropped or garbled letter ("Stensson" for "Östensson", "Frberg" for "Fröberg"), in
  // names long enough for that to be telling. One edit leaves the first two or the last two
  // letters alone, which rules out most pairs at a glance.
  if (x.size() < 5 || y.size() < 5) return false;
  const bool head = x[0] == y[0] && x[1] == y[1];
  const bool tail = x[x.size() - 1] == y[y.size() - 1] && x[x.size() - 2] == y[y.size() - 2];
  return (head || tail) && withinOneEdit(x, y);
}

bool endsWith(const std::string& s, const std::string& tail) {
  return !tail.empty() && s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TitleComparison compareTitles(const Profile& a, const Profile& b) {
  TitleComparison best;
  for (std::size_t i = 0; i < a.titles.size(); ++i)
    for (std::size_t j = 0; j < b.titles.size(); ++j) {
      auto level = compareForms(a.titles[i], b.titles[j]);
      if (level > best.level ||
          (level == best.level && best.numbersDiffer && a.titles[i].digits == b.titles[j].digits)) {
        best.level = level;
        best.numbersDiffer = a.titles[i].digits != b.titles[j].digits;
      }
    }
  best.notice = a.titles.front().notice != b.titles.front().notice;
  return best;
}

bool samePerson(const AuthorForm& a, const AuthorForm& b) {
  for (const auto& f : a.family)
    for (const auto& w : b.names)
      if (nameWordsMatch(f, w)) return true;
  for (const auto& f : b.family)
    for (const auto& w : a.names)
      if (nameWordsMatch(f, w)) return true;
  return !a.familyCompact.empty() && !b.familyCompact.empty() && nameWordsMatch(a.familyCompact, b.familyCompact);
}

Authors compareAuthors(const std::vector<AuthorForm>& a, const std::vector<AuthorForm>& b) {
  if (a.empty() || b.empty()) return Authors::Unknown;
  const auto& shorter = a.size() <= b.size() ? a : b;
  const auto& longer = a.size() <= b.size() ? b : a;
  const std::size_t considered = std::min<std::size_t>(shorter.size(), 10);
  const bool first = samePerson(a.front(), b.front());
  std::size_t found = 0;
  for (std::size_t i = 0; i < considered; ++i) {
    // Without the first author, fewer than half found cannot become a match.
    if (!first && 2 * (found + considered - i) < considered) return Authors::Conflict;
    for (std::size_t j = 0; j < std::min<std::size_t>(longer.size(), 40); ++j)
      if (samePerson(shorter[i], longer[j])) {
        ++found;
        break;
      }
  }
  const double share = static_cast<double>(found) / static_cast<double>(considered);
  if (first && share >= 0.5) return Authors::Strong;
  if (first || share >= 0.5) return Authors::Weak;
  return Authors::Conflict;
}

Pages comparePages(const PageRange& a, const PageRange& b) {
  if (!a.first.empty() && a.first == b.first) return Pages::Same;
  const bool aAny = !a.first.empty() || !a.last.empty(), bAny = !b.first.empty() || !b.last.empty();
  if (!aAny || !bAny) return Pages::Unknown;
  // "488" against "487-488": one source printed only the last page of the range. (Two ranges
  // that share a page are two papers, one ending where the next begins.)
  if ((a.last.empty() && a.first == b.last) || (b.last.empty() && b.first == a.last)) return Pages::Loose;
  auto lastDigits = [](const PageRange& r) { return digitsOf(r.last.empty() ? r.first : r.last); };
  const auto la = lastDigits(a), lb = lastDigits(b);
  if (a.first.empty() || b.first.empty()) {
    // Exports that lost the first page keep the last one's final digits: "Suppl-29" or "t-20"
    // for "S417-S429" or "314-320".
    return endsWith(la, lb) || endsWith(lb, la) ? Pages::Loose : Pages::Conflict;
  }
  // "S3-89" against "S78-S89": the first page garbled, the last one the same.
  if (!a.last.empty() && !b.last.empty() && la == lb) return Pages::Loose;
  if (digitsOf(a.first) == digitsOf(b.first)) return Pages::Loose;  // "S417" and "417"
  // An online journal's article number against printed pages ("e12724" and "1-6", "c1804"
  // and "1014"): two ways of locating one article, neither contradicts the other.
  if (articleNumber(a.first) != articleNumber(b.first)) return Pages::Unknown;
  return Pages::Conflict;
}

Venue compareVenues(const Profile& a, const Profile& b) {
  if (a.venueWords.empty() || b.venueWords.empty()) return Venue::Unknown;
  if (a.venueCompact == b.venueCompact) return Venue::Compatible;
  // Each word of the shorter name starts a word of the longer one, in order.
  auto abbreviates = [](const std::vector<std::string>& shorter, const std::vector<std::string>& longer) {
    std::size_t k = 0;
    for (const auto& w : shorter) {
      while (k < longer.size() && longer[k].rfind(w, 0) != 0) ++k;
      if (k == longer.size()) return false;
      ++k;
    }
    return true;
  };
  const auto& x = a.venueWords;
  const auto& y = b.venueWords;
  const bool abbreviated = (x.size() <= y.size() && abbreviates(x, y)) || (y.size() <= x.size() && abbreviates(y, x));
  if (abbreviated) return Venue::Compatible;
  const auto& sc = a.venueCompact.size() <= b.venueCompact.size() ? a.venueCompact : b.venueCompact;
  const auto& lc = a.venueCompact.size() <= b.venueCompact.size() ? b.venueCompact : a.venueCompact;
  if (sc.size() >= 6 && lc.rfind(sc, 0) == 0) return Venue::Compatible;
  return Venue::Different;
}

}  // namespace quillory::merging
