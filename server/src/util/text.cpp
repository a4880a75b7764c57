/*
 * Trims, lower-cases, splits and checks text, in functions that read a view and hand back a new
 * value; checking and repairing UTF-8 is left to utfcpp.
 */
#include "util/text.hpp"

#include <utf8cpp/utf8.h>

#include <cctype>
#include <iterator>

namespace quillory {

std::string trim(std::string_view s) {
  auto isSpace = [](unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  std::size_t b = 0, e = s.size();
  while (b < e && isSpace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && isSpace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which bytes from 0x80 up are where char is signed;
  // hence the unsigned char.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

long utf8Length(std::string_view s) {
  // utfcpp refuses what a database refuses: overlong forms, surrogates, code points past
  // U+10FFFF, cut-off sequences. A NUL is valid UTF-8 but no text: PostgreSQL cannot store it.
  if (s.find('\0') != std::string_view::npos || !utf8::is_valid(s.begin(), s.end())) return -1;
  return static_cast<long>(utf8::distance(s.begin(), s.end()));
}

std::string utf8Sanitise(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  if (utf8::is_valid(s.begin(), s.end())) out.assign(s);
  else utf8::replace_invalid(s.begin(), s.end(), std::back_inserter(out), 0xFFFDu);
  // Done last because NUL is valid UTF-8 and gets through both branches.
  std::erase(out, '\0');
  return out;
}

std::string utf8Truncate(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return std::string(s);
  // s[end] is the first byte left out. While it is a continuation byte, the cut moves back: "aé"
  // (61 C3 A9) cut at 2 backs up to 1 and gives "a".
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return std::string(s.substr(0, end));
}

std::vector<std::string> splitList(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The <= lets the empty rest after a final separator through; empty items are dropped, so
  // "a,,b," gives two.
  while (start <= s.size()) {
    auto pos = s.find(sep, start);
    if (pos == std::string_view::npos) pos = s.size();
    auto item = trim(s.substr(start, pos - start));
    if (!item.empty()) out.push_back(std::move(item));
    start = pos + 1;
  }
  return out;
}

std::string digitsOf(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c >= '0' && c <= '9') out.push_back(c);
  return out;
}

}  // namespace quillory
