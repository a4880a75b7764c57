// Small text helpers shared by the service: trimming, case folding, UTF-8 checks.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

std::string trim(std::string_view s);
std::string asciiLower(std::string_view s);
// Number of Unicode code points, or -1 when the text is not valid UTF-8 or holds a NUL.
long utf8Length(std::string_view s);
// Cuts at most maxBytes bytes without splitting a UTF-8 sequence.
std::string utf8Truncate(std::string_view s, std::size_t maxBytes);
// Text from outside made storable: every invalid UTF-8 sequence (overlong, surrogate, beyond
// U+10FFFF, cut off) becomes U+FFFD, and NULs are dropped.
std::string utf8Sanitise(std::string_view s);
std::vector<std::string> splitList(std::string_view s, char sep);
// Every ASCII digit of s, in order.
std::string digitsOf(std::string_view s);

}  // namespace quillory
