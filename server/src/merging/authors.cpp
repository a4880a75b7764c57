/*
 * Turns a printed name into lists of folded words that compare alike whichever way round the name
 * was written, and spots names that stand for a group. makeAuthorForm picks out the family words
 * first, then drops particles and single letters; corporateAuthor relies on that filtering, so it
 * needs a finished form.
 */
#include "merging/authors.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "util/fold.hpp"

namespace quillory::merging {

namespace {

bool particle(const std::string& word) {
  static const auto words =
      wordSet("van von der den de del della di da dos das du le la ten ter op zu af al el bin ibn jr sr ii iii iv");
  return words.count(word) > 0;
}

}  // namespace

AuthorForm makeAuthorForm(const std::string& name) {
  AuthorForm a;
  auto comma = name.find(',');
  std::vector<std::string> allWords, familyWords;
  if (comma != std::string::npos) {
    familyWords = foldWords(std::string_view(name).substr(0, comma));
    allWords = familyWords;
    for (auto& w : foldWords(std::string_view(name).substr(comma + 1))) allWords.push_back(std::move(w));
  } else if (allWords = foldWords(name); !allWords.empty()) {
    // "Given Family": the family name is the last word, with any particles just before it.
    std::size_t k = allWords.size() - 1;
    while (k > 0 && particle(allWords[k]) && k + 1 == allWords.size()) --k;  // "Smith Jr"
    // In "John Smith Jr" k has moved from 2 to 1, leaving "smith" as the family name.
    std::size_t start = k;
    while (start > 0 && particle(allWords[start - 1])) --start;
    familyWords.assign(allWords.begin() + static_cast<long>(start), allWords.begin() + static_cast<long>(k) + 1);
  }
  for (const auto& w : familyWords)
    if (w.size() >= 2 && !particle(w)) a.family.push_back(w);
  for (const auto& w : allWords)
    if (w.size() >= 2 && !particle(w)) a.names.push_back(w);
  // "van, Hamont D": the export took the particle for the whole family name.
  if (a.family.empty()) a.family = a.names;
  // Joined without spaces, so a double name split in one source and run together in another still
  // compares equal.
  a.familyCompact = joinWords(a.family, "");
  return a;
}

bool corporateAuthor(const AuthorForm& a) {
  static const auto words = wordSet(
      "group groups study trial trialists consortium committee collaboration collaborative collaborators "
      "investigators network society association team working task force panel organization organisation council "
      "foundation institute institution centre center program programme agency department ministry alliance "
      "initiative registry others");
  // "al" is in the particle list, so "et al." arrives here as the single word "et".
  if (a.names.size() == 1 && (a.names[0] == "et" || a.names[0] == "others")) return true;  // "et al."
  // Two words are required, so "Center, J" still counts as a person.
  return a.names.size() >= 2 &&
         std::any_of(a.names.begin(), a.names.end(), [](const std::string& w) { return words.count(w) > 0; });
}

}  // namespace quillory::merging
