// Comparisons of two profiles, one aspect at a time, each giving a level of agreement (as the
// comparison levels of record-linkage tools do); the rules read these levels.
#pragma once
#include <vector>

#include "merging/authors.hpp"
#include "merging/pages.hpp"
#include "merging/profile.hpp"

namespace quillory::merging {

enum class TitleMatch { None, PartialShort, Close, PartialLong, Near, Exact };

struct TitleComparison {
  TitleMatch level = TitleMatch::None;  // the best over the titles' parts in other languages
  bool numbersDiffer = false;           // "Type I" and "Type II", "HPV16" and "HPV18"
  bool notice = false;                  // one is a notice about the other (an erratum, a reply)
};

TitleComparison compareTitles(const Profile& a, const Profile& b);

enum class Authors { Conflict, Unknown, Weak, Strong };

// One person: a family name word of one is among the name words of the other, allowing one
// letter dropped or garbled in a long name.
bool samePerson(const AuthorForm& a, const AuthorForm& b);
// Strong: the first authors and half the others are the same people; Weak: one of the two;
// Unknown: a list is empty.
Authors compareAuthors(const std::vector<AuthorForm>& a, const std::vector<AuthorForm>& b);

enum class Pages { Conflict, Unknown, Loose, Same };

// Same: the same first page. Loose: ranges that one garbled or shortened export of the other
// would give. Unknown: nothing to compare, or an article number against printed pages.
Pages comparePages(const PageRange& a, const PageRange& b);

enum class Venue { Different, Unknown, Compatible };

// One venue under two names: full and abbreviated ("Ann. N.Y. Acad. Sci."), with or without a
// subtitle or a second-language name.
Venue compareVenues(const Profile& a, const Profile& b);

}  // namespace quillory::merging
