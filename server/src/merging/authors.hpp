// Author names as merging compares them. One name comes as "Sørensen, Jens", "Jens Sorensen",
// "J. Sorensen", "von Pawel, J", "Pawel, J von" or with given and family name swapped.
#pragma once
#include <string>
#include <vector>

namespace quillory::merging {

struct AuthorForm {
  std::vector<std::string> family;  // family name words, particles left out
  std::vector<std::string> names;   // every name word of two letters or more
  std::string familyCompact;
};

AuthorForm makeAuthorForm(const std::string& name);

// A study group or an institution as author: one source lists it, another lists the people,
// so it says nothing either way.
bool corporateAuthor(const AuthorForm& a);

}  // namespace quillory::merging
