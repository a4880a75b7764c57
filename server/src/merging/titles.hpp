// Titles as merging compares them. Database exports append notes to titles ("[Review] [45 refs]",
// "(Provisional abstract)", "[Chinese]", "[Erratum appears in ...]") and wrap translated titles in
// brackets; sources spell one title with other spacing, hyphens and accents.
#pragma once
#include <string>
#include <vector>

#include "merging/distance.hpp"

namespace quillory::merging {

struct CleanTitle {
  std::string text;
  bool translated = false;  // marked as a translation of a title in another language
};

// The title without the notes that exports append, and unwrapped from brackets.
CleanTitle cleanTitle(const std::string& raw);

// Titles given in two languages at once ("Utilidad de ...; Are antimicrobials useful ..."): the
// parts, when each is a title of its own; none otherwise.
std::vector<std::string> titleParts(const std::string& title);

struct TitleForm {
  std::string compact;  // folded words run together: spacing and hyphenation do not count
  std::string digits;   // every digit in order, and roman numerals as words: "Type I" is not "Type II"
  Histogram letters{};
  int contentWords = 0;
  bool recurring = false;  // made only of words of recurring items ("Editorial", "Reply")
  bool notice = false;     // an erratum, retraction, comment or reply about another paper
};

TitleForm makeTitleForm(const std::string& text);

}  // namespace quillory::merging
