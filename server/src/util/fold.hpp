// The one folding of text that every comparison of the service uses: merging, ranking and the
// author and exclude filters see "López", "LOPEZ" and "Lopez" as one word.
#pragma once
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillory {

// NFKC, case folded, accents stripped, dash, quote and space variants lumped to ASCII.
std::string unicodeFold(std::string_view text);

// Folded words: letters and digits only. Letters without a separable accent ("ø", "ł") are
// spelled in plain Latin, Greek letters by name ("gamma"), and comparison signs kept as words,
// since databases write one sign as "≥", ">=", ">or=" or "> or =" and the number after it matters.
std::vector<std::string> foldWords(std::string_view text);

// Folded words joined by one space.
std::string foldForMatch(std::string_view text);

std::string joinWords(const std::vector<std::string>& words, const char* separator);

// Words that say nothing about what a title or a query is about (English and the common
// articles and prepositions of the languages titles come in).
bool isStopWord(const std::string& word);

// A list of words written as one text, separated by spaces, for look-up.
std::unordered_set<std::string> wordSet(std::string_view spaceSeparated);

// A text folded and split into words once, for any number of whole-word and phrase look-ups.
class FoldedText {
 public:
  FoldedText() = default;
  explicit FoldedText(std::string_view text);
  // Several texts as one: a phrase does not run from one into the next.
  explicit FoldedText(const std::vector<std::string>& texts);

  bool hasWord(const std::string& foldedWord) const { return words_.count(foldedWord) > 0; }
  // `phrase` as foldForMatch gives it: one or more folded words.
  bool hasPhrase(std::string_view phrase) const;

 private:
  void add(std::string_view text);

  std::string spaced_;  // " word word | word " : each text's words between spaces
  std::unordered_set<std::string> words_;
};

}  // namespace quillory
