/*
 * Turns text into lower-case words that compare equal however a database spelled them, and looks
 * words and phrases up in the result. Text goes through unicodeFold for case and accents, then
 * through WordSplitter, which cuts it at separators and writes signs and Greek letters as words.
 * FoldedText stores that output twice, as a set for single words and as one spaced string for
 * phrases, so what is looked up must have been folded the same way.
 */
#include "util/fold.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>

#include "util/text.hpp"

namespace quillory {

namespace {

// Letters that carry no separable accent in Unicode, so that stripping marks leaves them as
// they are, while bibliographic databases write them in plain Latin letters.
const char* latinFallback(utf8proc_int32_t cp) {
  // Lower-case forms are enough here, since case folding has run before; the result joins the
  // current word, so "sørensen" becomes "sorensen".
  switch (cp) {
    case 0x00F8: return "o";   // ø
    case 0x0142: return "l";   // ł
    case 0x0111: return "d";   // đ
    case 0x00F0: return "d";   // ð
    case 0x00FE: return "th";  // þ
    case 0x00E6: return "ae";  // æ
    case 0x0153: return "oe";  // œ
    case 0x0131: return "i";   // dotless i
    case 0x0127: return "h";   // ħ
    case 0x0167: return "t";   // ŧ
    default: return nullptr;
  }
}

// Greek letters are spelled out by the databases that cannot print them ("IFN-gamma").
const char* greekName(utf8proc_int32_t cp) {
  // Indexed by distance from alpha, U+03B1: gamma is U+03B3, so entry 2. Sigma stands twice
  // because final sigma, U+03C2, has its own code point; dropping one would shift the names after
  // it.
  static const char* names[] = {"alpha", "beta",   "gamma",   "delta", "epsilon", "zeta",    "eta",  "theta", "iota",
                                "kappa", "lambda", "mu",      "nu",    "xi",      "omicron", "pi",   "rho",   "sigma",
                                "sigma", "tau",    "upsilon", "phi",   "chi",     "psi",     "omega"};
  if (cp >= 0x03B1 && cp <= 0x03C9) return names[cp - 0x03B1];
  return nullptr;
}

bool isWordChar(utf8proc_int32_t cp) {
  // Both ranges lean on the order of utf8proc's category constants: the letter kinds run from LU
  // to LO, the number kinds from ND to NO, and the marks between them are left out.
  auto c = utf8proc_category(cp);
  return (c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO) ||
         (c >= UTF8PROC_CATEGORY_ND && c <= UTF8PROC_CATEGORY_NO);
}

// Collects folded words from a folded text, one code point at a time.
class WordSplitter {
 public:
  // Keeps a reference, so the folded text must outlive the splitter. Good for one run, which moves
  // the collected words out.
  explicit WordSplitter(const std::string& folded) : text_(folded) {}

  std::vector<std::string> run() {
    const auto* s = reinterpret_cast<const utf8proc_uint8_t*>(text_.data());
    const auto n = static_cast<utf8proc_ssize_t>(text_.size());
    for (std::size_t i = 0; i < text_.size();) {
      utf8proc_int32_t cp = 0;
      auto len = utf8proc_iterate(s + i, n - static_cast<utf8proc_ssize_t>(i), &cp);
      if (len <= 0) {
        flush();
        ++i;
        continue;
      }
      i = step(cp, i, static_cast<std::size_t>(len));
    }
    flush();
    return std::move(words_);
  }

 private:
  // Takes the code point cp of `len` bytes at i; returns where the next one starts.
  std::size_t step(utf8proc_int32_t cp, std::size_t i, std::size_t len) {
    if (cp == '>' || cp == '<') return comparison(cp, i + len);
    if (cp < 0x80 && cp != '&') {
      // Most text is ASCII: no table look-up for it.
      if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9')) word_.push_back(static_cast<char>(cp));
      else flush();
      return i + len;
    }
    if (cp == 0x2265 || cp == 0x2A7E) emit("ge");
    else if (cp == 0x2264 || cp == 0x2A7D) emit("le");
    else if (cp == '&') emit("and");
    else if (const char* g = greekName(cp)) emit(g);
    else if (const char* l = latinFallback(cp)) word_ += l;
    else if (isWordChar(cp)) word_.append(text_, i, len);
    else flush();
    return i + len;
  }

  // ">=", ">or=", "> or =" all say the same; a bare sign stays a separator.
  std::size_t comparison(utf8proc_int32_t sign, std::size_t after) {
    // In ">or=30" the sign is at 0 and `after` is 1; "or" moves j to 3, where '=' gives "ge" and
    // reading goes on at 4 with the number. In "> orange" no '=' follows "or", so `after` is
    // returned and "orange" is read whole.
    std::size_t j = after;
    auto skipSpaces = [&] {
      while (j < text_.size() && text_[j] == ' ') ++j;
    };
    skipSpaces();
    if (text_.compare(j, 2, "or") == 0) {
      j += 2;
      skipSpaces();
    }
    if (j < text_.size() && text_[j] == '=') {
      emit(sign == '>' ? "ge" : "le");
      return j + 1;
    }
    flush();
    return after;
  }

  void flush() {
    if (!word_.empty()) words_.push_back(std::move(word_));
    word_.clear();
  }

  void emit(const char* w) {
    flush();
    words_.emplace_back(w);
  }

  const std::string& text_;
  std::vector<std::string> words_;
  std::string word_;
};

}  // namespace

std::string unicodeFold(std::string_view text) {
  // Plain ASCII is its own normal form; only its case needs folding.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return asciiLower(text);
  // utf8proc_map stops with an error at invalid UTF-8, so bad sequences are replaced before it
  // runs.
  auto valid = utf8Sanitise(text);
  utf8proc_uint8_t* mapped = nullptr;
  auto options =
      static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_COMPAT | UTF8PROC_CASEFOLD | UTF8PROC_STRIPMARK |
                                     UTF8PROC_LUMP | UTF8PROC_IGNORE | UTF8PROC_STRIPCC);
  auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                        static_cast<utf8proc_ssize_t>(valid.size()), &mapped, options);
  if (n < 0) return asciiLower(valid);
  std::string out(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(n));
  // utf8proc allocates the buffer with malloc and leaves freeing it to the caller.
  std::free(mapped);
  return out;
}

std::vector<std::string> foldWords(std::string_view text) {
  const auto folded = unicodeFold(text);
  return WordSplitter(folded).run();
}

std::string foldForMatch(std::string_view text) { return joinWords(foldWords(text), " "); }

std::string joinWords(const std::vector<std::string>& words, const char* separator) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += separator;
    out += w;
  }
  return out;
}

bool isStopWord(const std::string& word) {
  static const auto words = wordSet(
      "a an the of in on for to and or with by at from as is are its into via vs versus "
      "de la le des du der und et y el en");
  return words.count(word) > 0;
}

std::unordered_set<std::string> wordSet(std::string_view spaceSeparated) {
  std::unordered_set<std::string> out;
  for (std::size_t start = 0; start < spaceSeparated.size();) {
    // Without a further space the word runs to the end of the text; two spaces in a row give end
    // == start and add nothing.
    auto end = std::min(spaceSeparated.find(' ', start), spaceSeparated.size());
    if (end > start) out.emplace(spaceSeparated.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

FoldedText::FoldedText(std::string_view text) { add(text); }

FoldedText::FoldedText(const std::vector<std::string>& texts) {
  for (const auto& t : texts) add(t);
}

void FoldedText::add(std::string_view text) {
  auto words = foldWords(text);
  if (words.empty()) return;
  // "a b" and then "c" give " a b | c ". Folded words hold no bar, so "b c" is not found across
  // the join.
  spaced_ += spaced_.empty() ? " " : "| ";
  for (auto& w : words) {
    spaced_ += w;
    spaced_ += ' ';
    words_.insert(std::move(w));
  }
}

bool FoldedText::hasPhrase(std::string_view phrase) const {
  if (phrase.empty()) return false;
  // A hit inside a longer word is passed over and the search resumes one byte on: in " heart art
  // ", "art" is first found at 3, after an 'e', then at 7 between spaces.
  for (auto at = spaced_.find(phrase); at != std::string::npos; at = spaced_.find(phrase, at + 1)) {
    const auto end = at + phrase.size();
    if (at > 0 && spaced_[at - 1] == ' ' && end < spaced_.size() && spaced_[end] == ' ') return true;
  }
  return false;
}

}  // namespace quillory
