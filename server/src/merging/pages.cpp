#include "merging/pages.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "util/fold.hpp"
#include "util/text.hpp"

namespace quillory::merging {

std::string leadingNumber(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out.push_back(c);
    else if (!out.empty() || (c != ' ' && c != '(')) break;
  }
  out.erase(0, std::min(out.find_first_not_of('0'), out.size()));
  return out;
}

PageRange parsePages(const std::string& text) {
  PageRange r;
  // Dashes of every kind become "-"; what follows a comma or semicolon is front matter or a
  // second location ("1-113, iii-iv", "901-7; quiz 907").
  auto folded = trim(unicodeFold(text));
  folded = trim(folded.substr(0, folded.find_first_of(",;")));
  // "215 p." counts the pages of a book or thesis; it says nothing about where a paper is.
  if (auto d = digitsOf(folded); !d.empty() && folded.rfind(d, 0) == 0) {
    auto rest = trim(folded.substr(d.size()));
    if (rest == "p" || rest == "p." || rest == "pp" || rest == "pp.") return r;
  }
  for (std::string_view prefix : {"pp.", "pp", "p."})
    if (folded.rfind(prefix, 0) == 0 && folded.size() > prefix.size() &&
        std::isdigit(static_cast<unsigned char>(folded[prefix.size()]))) {
      folded.erase(0, prefix.size());
      break;
    }
  auto dash = folded.find('-');
  auto part = [](std::string_view s) {
    std::string out;
    for (char c : s)
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) out.push_back(c);
    out.erase(0, std::min(out.find_first_not_of('0'), out.size()));
    return digitsOf(out).empty() ? std::string() : out;
  };
  r.first = part(std::string_view(folded).substr(0, dash));
  if (dash != std::string::npos) {
    auto rest = std::string_view(folded).substr(dash + 1);
    while (!rest.empty() && rest.front() == '-') rest.remove_prefix(1);
    r.last = part(rest);
  }
  // "1297-306" prints only the changed digits of the last page.
  if (!r.first.empty() && !r.last.empty() && digitsOf(r.first) == r.first && digitsOf(r.last) == r.last &&
      r.last.size() < r.first.size())
    r.last = r.first.substr(0, r.first.size() - r.last.size()) + r.last;
  if (r.last == r.first) r.last.clear();
  return r;
}

bool articleNumber(const std::string& page) {
  return !page.empty() && std::isalpha(static_cast<unsigned char>(page.front())) && digitsOf(page).size() >= 3;
}

}  // namespace quillory::merging
