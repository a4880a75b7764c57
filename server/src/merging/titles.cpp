#include "merging/titles.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "util/fold.hpp"
#include "util/text.hpp"

namespace quillory::merging {

namespace {

// Words that make up titles of items that recur in every number of a journal ("Editorial",
// "Editor's comments", "Thanks to our reviewers"): such a title names no paper by itself.
bool recurringWord(const std::string& word) {
  static const auto words = wordSet(
      "editorial editorials editor editors comment comments commentary note notes introduction reply response "
      "letter letters erratum errata correction corrections corrigendum preface foreword book books review reviews "
      "news issue issues abstracts abstract announcement announcements index contents retraction obituary s this "
      "meeting proceedings summary highlights guest special section message president chair welcome acknowledgment "
      "acknowledgments acknowledgement acknowledgements reviewers front matter cover author authors report calendar "
      "events update updates overview discussion conclusion conclusions reader readers board information "
      "instructions volume year new annual column corner perspective");
  return words.count(word) > 0;
}

// First words that make a title a notice about another paper rather than the paper itself.
bool noticeWord(const std::string& word) {
  static const auto words = wordSet(
      "erratum errata correction corrigendum retraction retracted withdrawn withdrawal addendum comment commentary "
      "reply response re concern");
  return words.count(word) > 0;
}

bool noteWordsOnly(std::string_view inside) {
  static const auto words =
      wordSet("provisional structured abstract brief record author authors s transl translation review editorial");
  auto ws = foldWords(inside);
  if (ws.empty()) return false;
  return std::all_of(ws.begin(), ws.end(), [](const std::string& w) { return words.count(w) > 0; });
}

// A note that says the title is a translation: "(author's transl)", "[Chinese]", "[Article in
// German]".
bool translationNote(std::string_view note) {
  static const auto words = wordSet(
      "transl translation translated chinese japanese korean german french spanish russian italian portuguese "
      "polish dutch czech slovak hungarian turkish swedish danish norwegian finnish icelandic greek hebrew persian "
      "arabic croatian serbian slovenian romanian bulgarian ukrainian lithuanian latvian estonian catalan thai "
      "vietnamese hindi");
  auto ws = foldWords(note);
  return std::any_of(ws.begin(), ws.end(), [](const std::string& w) { return words.count(w) > 0; });
}

// Where a note at the end of a title begins: a bracketed one (or one cut off by the database's
// length limit), or a parenthesised one of note words only.
std::optional<std::size_t> trailingNoteStart(const std::string& title) {
  if (title.empty()) return std::nullopt;
  auto open = title.rfind('[');
  if (open != std::string::npos && open > 0 && title.find(']', open) == std::string::npos) return open;
  if (title.back() == ']') {
    int depth = 0;
    std::size_t pos = title.size();
    while (pos-- > 0) {
      if (title[pos] == ']') ++depth;
      else if (title[pos] == '[' && --depth == 0) break;
    }
    if (pos != std::string::npos && pos > 0 && !trim(std::string_view(title).substr(0, pos)).empty()) return pos;
  }
  if (title.back() == ')') {
    auto pos = title.rfind('(');
    if (pos != std::string::npos && pos > 0 &&
        noteWordsOnly(std::string_view(title).substr(pos + 1, title.size() - pos - 2)))
      return pos;
  }
  return std::nullopt;
}

}  // namespace

CleanTitle cleanTitle(const std::string& raw) {
  auto trimTail = [](std::string& t) {
    while (!t.empty() && (t.back() == ' ' || t.back() == '.' || t.back() == ',' || t.back() == ';' || t.back() == ':'))
      t.pop_back();
  };
  CleanTitle out{trim(raw)};
  for (;;) {
    trimTail(out.text);
    auto start = trailingNoteStart(out.text);
    if (!start) break;
    if (translationNote(std::string_view(out.text).substr(*start))) out.translated = true;
    out.text.erase(*start);
  }
  // A translated title given whole in brackets.
  if (out.text.size() > 2 && out.text.front() == '[' && out.text.back() == ']') {
    out.text = out.text.substr(1, out.text.size() - 2);
    out.translated = true;
  }
  return out;
}

// Titles given in two languages at once ("Utilidad de ...; Are antimicrobials useful ...").
std::vector<std::string> titleParts(const std::string& title) {
  std::vector<std::string> parts;
  for (std::string_view sep : {std::string_view("; "), std::string_view(" = ")}) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= title.size()) {
      auto pos = title.find(sep, start);
      if (pos == std::string::npos) pos = title.size();
      pieces.push_back(title.substr(start, pos - start));
      start = pos + sep.size();
    }
    if (pieces.size() < 2) continue;
    bool allLong =
        std::all_of(pieces.begin(), pieces.end(), [](const std::string& p) { return foldWords(p).size() >= 4; });
    if (allLong) parts.insert(parts.end(), pieces.begin(), pieces.end());
  }
  return parts;
}

TitleForm makeTitleForm(const std::string& text) {
  TitleForm f;
  auto words = foldWords(text);
  static const auto roman = wordSet("i ii iii iv v vi vii viii ix x xi xii");
  bool allRecurring = true;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const auto& w = words[k];
    f.compact += w;
    for (char c : w)
      if (c >= '0' && c <= '9') f.digits.push_back(c);
    if (roman.count(w) && k > 0) f.digits += "|" + w + "|";
    if (!isStopWord(w)) {
      ++f.contentWords;
      if (!recurringWord(w)) allRecurring = false;
    }
  }
  f.letters = histogramOf(f.compact);
  f.recurring = allRecurring || f.contentWords <= 1 || f.compact.size() < 12;
  if (!words.empty() && noticeWord(words[0])) f.notice = true;
  if (words.size() >= 2 && words[0] == "notice" && (words[1] == "of" || words[1] == "retraction")) f.notice = true;
  if (words.size() >= 3 && words[0] == "expression" && words[2] == "concern") f.notice = true;
  return f;
}

}  // namespace quillory::merging
