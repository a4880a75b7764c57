/*
 * Folds one record into the forms that merging compares, in an order that matters: identifiers
 * come first because the fingerprint reads them, and the venue's words come before the preprint
 * test that takes them. The fingerprint chains one running hash through the fields, so their fixed
 * order is part of its value.
 */
#include "merging/profile.hpp"

#include <algorithm>

#include "util/fold.hpp"

namespace quillory::merging {

namespace {

std::vector<std::string> venueWordsOf(const std::string& venue) {
  // Bracketed parts are translations or notes ("Zhongguo zhen jiu [Chinese acupuncture]").
  std::string plain;
  int depth = 0;
  for (char c : venue) {
    // An unclosed "[" drops the rest of the name; a stray "]" leaves the depth at zero and hides
    // nothing.
    if (c == '[') ++depth;
    else if (c == ']') depth = std::max(0, depth - 1);
    else if (depth == 0) plain.push_back(c);
  }
  std::vector<std::string> out;
  for (auto& w : foldWords(plain))
    if (!isStopWord(w)) out.push_back(std::move(w));
  return out;
}

std::uint64_t fingerprintOf(const Paper& p, const Identifiers& ids) {
  auto first = [](const std::vector<std::string>& v) { return v.empty() ? std::string() : v.front(); };
  std::uint64_t h = kFnvSeed;
  for (const auto& d : ids.publishedDois) h = fnv(h, d);
  for (const auto& d : ids.preprintDois) h = fnv(h, d);
  const std::string noVenue;
  // A missing field still goes in as an empty string, so "12" as a volume alone and "12" as an
  // issue alone are different input.
  const std::string fields[] = {first(ids.arxiv),          first(ids.pmid), first(ids.pmcid), p.title,
                                p.venue.value_or(noVenue), p.volume,        p.issue,          p.pages};
  for (const auto& field : fields) h = fnv(h, field);
  for (const auto& a : p.authors) h = fnv(h, a);
  return fnv(h, p.year ? std::to_string(*p.year) : std::string());
}

}  // namespace

std::uint64_t fnv(std::uint64_t h, std::string_view s) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // Without it "ab", "c" and "a", "bc" would hash alike.
  h ^= 0xff;  // field separator
  return h * 1099511628211ull;
}

Profile makeProfile(const Paper& p) {
  Profile pr;
  pr.ids = identifiersOf(p);

  auto title = cleanTitle(p.title);
  pr.translatedTitle = title.translated;
  // Pushed even for an empty title, as the match rules read titles.front().
  pr.titles.push_back(makeTitleForm(title.text));
  for (const auto& part : titleParts(title.text)) pr.titles.push_back(makeTitleForm(part));

  // The limit counts places in the record's own list, so names dropped below use up some of the
  // 40.
  for (std::size_t i = 0; i < p.authors.size() && i < 40; ++i) {
    auto a = makeAuthorForm(p.authors[i]);
    if (!a.names.empty() && !corporateAuthor(a)) pr.authors.push_back(std::move(a));
  }
  pr.year = p.year;
  if (p.venue) {
    pr.venueWords = venueWordsOf(*p.venue);
    pr.venueCompact = joinWords(pr.venueWords, "");
  }
  pr.preprint = isPreprintRecord(p, &pr.venueWords);
  pr.volume = leadingNumber(p.volume);
  pr.issue = leadingNumber(p.issue);
  pr.pages = parsePages(p.pages);

  pr.fingerprint = fingerprintOf(p, pr.ids);
  return pr;
}

}  // namespace quillory::merging
