#include "jobs/merge.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "sources/source.hpp"
#include "util/fold.hpp"
#include "util/text.hpp"

namespace quillory {

namespace {

// Edit distance of a and b, or limit + 1 once it is known to be above limit. Only a band of
// the table is filled, so a close pair of long titles costs little.
std::size_t editDistance(std::string_view a, std::string_view b, std::size_t limit) {
  if (a.size() > b.size()) std::swap(a, b);
  const std::size_t n = a.size(), m = b.size(), over = limit + 1;
  if (m - n > limit) return over;
  thread_local std::vector<std::size_t> prev, cur;
  prev.assign(n + 2, over);
  cur.assign(n + 2, over);
  for (std::size_t i = 0; i <= std::min(n, limit); ++i) prev[i] = i;
  for (std::size_t j = 1; j <= m; ++j) {
    const std::size_t lo = j > limit ? j - limit : 1, hi = std::min(n, j + limit);
    cur[0] = j <= limit ? j : over;
    if (lo > 1) cur[lo - 1] = over;
    std::size_t rowMin = cur[0];
    for (std::size_t i = lo; i <= hi; ++i) {
      std::size_t v = prev[i - 1] + (a[i - 1] != b[j - 1] ? 1 : 0);
      v = std::min({v, prev[i] + 1, cur[i - 1] + 1});
      cur[i] = std::min(v, over);
      rowMin = std::min(rowMin, cur[i]);
    }
    cur[hi + 1] = over;
    if (rowMin > limit) return over;
    std::swap(prev, cur);
  }
  return std::min(prev[n], over);
}

// At most one letter inserted, deleted or replaced.
bool withinOneEdit(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (a.size() == b.size()) return a.substr(i + (i < a.size())) == b.substr(i + (i < b.size()));
  return a.substr(i) == b.substr(i + 1);
}

// Letter and digit counts: the edit distance of two texts is at least the larger of what one
// has more of than the other, which rules out most pairs without filling a table.
using Histogram = std::array<std::uint16_t, 37>;

Histogram histogramOf(std::string_view s) {
  Histogram h{};
  for (unsigned char c : s) {
    std::size_t k = c >= 'a' && c <= 'z'   ? static_cast<std::size_t>(c - 'a')
                    : c >= '0' && c <= '9' ? 26u + (c - '0')
                                           : 36u;
    if (h[k] < 0xFFFF) ++h[k];
  }
  return h;
}

std::size_t histogramDistance(const Histogram& a, const Histogram& b) {
  std::size_t more = 0, less = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k] > b[k]) more += a[k] - b[k];
    else less += b[k] - a[k];
  }
  return std::max(more, less);
}

// Words that make up titles of items that recur in every number of a journal ("Editorial",
// "Editor's comments", "Thanks to our reviewers"): such a title names no paper by itself.
const std::unordered_set<std::string>& recurringWords() {
  static const std::unordered_set<std::string> words = {"editorial",
                                                        "editorials",
                                                        "editor",
                                                        "editors",
                                                        "comment",
                                                        "comments",
                                                        "commentary",
                                                        "note",
                                                        "notes",
                                                        "introduction",
                                                        "reply",
                                                        "response",
                                                        "letter",
                                                        "letters",
                                                        "erratum",
                                                        "errata",
                                                        "correction",
                                                        "corrections",
                                                        "corrigendum",
                                                        "preface",
                                                        "foreword",
                                                        "book",
                                                        "books",
                                                        "review",
                                                        "reviews",
                                                        "news",
                                                        "issue",
                                                        "issues",
                                                        "abstracts",
                                                        "abstract",
                                                        "announcement",
                                                        "announcements",
                                                        "index",
                                                        "contents",
                                                        "retraction",
                                                        "obituary",
                                                        "s",
                                                        "this",
                                                        "meeting",
                                                        "proceedings",
                                                        "summary",
                                                        "highlights",
                                                        "guest",
                                                        "special",
                                                        "section",
                                                        "message",
                                                        "president",
                                                        "chair",
                                                        "welcome",
                                                        "acknowledgment",
                                                        "acknowledgments",
                                                        "acknowledgement",
                                                        "acknowledgements",
                                                        "reviewers",
                                                        "front",
                                                        "matter",
                                                        "cover",
                                                        "author",
                                                        "authors",
                                                        "report",
                                                        "calendar",
                                                        "events",
                                                        "update",
                                                        "updates",
                                                        "overview",
                                                        "discussion",
                                                        "conclusion",
                                                        "conclusions",
                                                        "reader",
                                                        "readers",
                                                        "board",
                                                        "information",
                                                        "instructions",
                                                        "volume",
                                                        "year",
                                                        "new",
                                                        "annual",
                                                        "column",
                                                        "corner",
                                                        "perspective"};
  return words;
}

// First words that make a title a notice about another paper rather than the paper itself.
const std::unordered_set<std::string>& noticeWords() {
  static const std::unordered_set<std::string> words = {
      "erratum",  "errata",  "correction", "corrigendum", "retraction", "retracted", "withdrawn", "withdrawal",
      "addendum", "comment", "commentary", "reply",       "response",   "re",        "concern"};
  return words;
}

// ---------------------------------------------------------------------------------------------
// Titles. Database exports append notes to titles ("[Review] [45 refs]", "(Provisional
// abstract)", "[Chinese]", "[Erratum appears in ...]") and wrap translated titles in brackets.

bool noteWordsOnly(std::string_view inside) {
  static const std::unordered_set<std::string> words = {"provisional", "structured",  "abstract", "brief",
                                                        "record",      "author",      "authors",  "s",
                                                        "transl",      "translation", "review",   "editorial"};
  auto ws = foldWords(inside);
  if (ws.empty()) return false;
  return std::all_of(ws.begin(), ws.end(), [](const std::string& w) { return words.count(w) > 0; });
}

// A note that says the title is a translation: "(author's transl)", "[Chinese]", "[Article in
// German]".
bool translationNote(std::string_view note) {
  static const std::unordered_set<std::string> words = {
      "transl",    "translation", "translated", "chinese",    "japanese",  "korean",    "german",     "french",
      "spanish",   "russian",     "italian",    "portuguese", "polish",    "dutch",     "czech",      "slovak",
      "hungarian", "turkish",     "swedish",    "danish",     "norwegian", "finnish",   "icelandic",  "greek",
      "hebrew",    "persian",     "arabic",     "croatian",   "serbian",   "slovenian", "romanian",   "bulgarian",
      "ukrainian", "lithuanian",  "latvian",    "estonian",   "catalan",   "thai",      "vietnamese", "hindi"};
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

struct CleanTitle {
  std::string text;
  bool translated = false;  // marked as a translation of a title in another language
};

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

struct TitleForm {
  std::string compact;  // folded words run together: spacing and hyphenation do not count
  std::string digits;   // every digit in order, and roman numerals as words: "Type I" is not "Type II"
  Histogram letters{};
  int contentWords = 0;
  bool recurring = false;  // made only of words of recurring items
  bool notice = false;     // an erratum, retraction, comment or reply about another paper
};

TitleForm makeTitleForm(const std::string& text) {
  TitleForm f;
  auto words = foldWords(text);
  static const std::unordered_set<std::string> roman = {"i",   "ii",   "iii", "iv", "v",  "vi",
                                                        "vii", "viii", "ix",  "x",  "xi", "xii"};
  bool allRecurring = true;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const auto& w = words[k];
    f.compact += w;
    for (char c : w)
      if (c >= '0' && c <= '9') f.digits.push_back(c);
    if (roman.count(w) && k > 0) f.digits += "|" + w + "|";
    if (!isStopWord(w)) {
      ++f.contentWords;
      if (!recurringWords().count(w)) allRecurring = false;
    }
  }
  f.letters = histogramOf(f.compact);
  f.recurring = allRecurring || f.contentWords <= 1 || f.compact.size() < 12;
  if (!words.empty() && noticeWords().count(words[0])) f.notice = true;
  if (words.size() >= 2 && words[0] == "notice" && (words[1] == "of" || words[1] == "retraction")) f.notice = true;
  if (words.size() >= 3 && words[0] == "expression" && words[2] == "concern") f.notice = true;
  return f;
}

// ---------------------------------------------------------------------------------------------
// Authors. One name comes as "Sørensen, Jens", "Jens Sorensen", "J. Sorensen", "von Pawel, J",
// "Pawel, J von" or with given and family name swapped.

const std::unordered_set<std::string>& nameParticles() {
  static const std::unordered_set<std::string> words = {
      "van", "von", "der", "den", "de", "del", "della", "di",  "da",  "dos", "das", "du", "le",  "la",
      "ten", "ter", "op",  "zu",  "af", "al",  "el",    "bin", "ibn", "jr",  "sr",  "ii", "iii", "iv"};
  return words;
}

struct AuthorForm {
  std::vector<std::string> family;  // family name words, particles left out
  std::vector<std::string> names;   // every name word of two letters or more
  std::string familyCompact;
};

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
    while (k > 0 && nameParticles().count(allWords[k]) && k + 1 == allWords.size()) --k;  // "Smith Jr"
    std::size_t start = k;
    while (start > 0 && nameParticles().count(allWords[start - 1])) --start;
    familyWords.assign(allWords.begin() + static_cast<long>(start), allWords.begin() + static_cast<long>(k) + 1);
  }
  for (const auto& w : familyWords)
    if (w.size() >= 2 && !nameParticles().count(w)) a.family.push_back(w);
  for (const auto& w : allWords)
    if (w.size() >= 2 && !nameParticles().count(w)) a.names.push_back(w);
  // "van, Hamont D": the export took the particle for the whole family name.
  if (a.family.empty()) a.family = a.names;
  a.familyCompact = joinWords(a.family, "");
  return a;
}

// A study group or an institution as author: one source lists it, another lists the people,
// so it says nothing either way.
bool corporateAuthor(const AuthorForm& a) {
  static const std::unordered_set<std::string> words = {
      "group",       "groups",        "study",         "trial",         "trialists",     "consortium",
      "committee",   "collaboration", "collaborative", "collaborators", "investigators", "network",
      "society",     "association",   "team",          "working",       "task",          "force",
      "panel",       "organization",  "organisation",  "council",       "foundation",    "institute",
      "institution", "centre",        "center",        "program",       "programme",     "agency",
      "department",  "ministry",      "alliance",      "initiative",    "registry",      "others"};
  if (a.names.size() == 1 && (a.names[0] == "et" || a.names[0] == "others")) return true;  // "et al."
  return a.names.size() >= 2 &&
         std::any_of(a.names.begin(), a.names.end(), [](const std::string& w) { return words.count(w) > 0; });
}

bool nameWordsMatch(const std::string& x, const std::string& y) {
  if (x.size() == y.size() && x == y) return x.size() >= 2;
  // One dropped or garbled letter ("Stensson" for "Östensson", "Frberg" for "Fröberg"), in
  // names long enough for that to be telling. One edit leaves the first two or the last two
  // letters alone, which rules out most pairs at a glance.
  if (x.size() < 5 || y.size() < 5) return false;
  const bool head = x[0] == y[0] && x[1] == y[1];
  const bool tail = x[x.size() - 1] == y[y.size() - 1] && x[x.size() - 2] == y[y.size() - 2];
  return (head || tail) && withinOneEdit(x, y);
}

// One person: a family name word of one is among the name words of the other.
bool samePerson(const AuthorForm& a, const AuthorForm& b) {
  for (const auto& f : a.family)
    for (const auto& w : b.names)
      if (nameWordsMatch(f, w)) return true;
  for (const auto& f : b.family)
    for (const auto& w : a.names)
      if (nameWordsMatch(f, w)) return true;
  return !a.familyCompact.empty() && !b.familyCompact.empty() && nameWordsMatch(a.familyCompact, b.familyCompact);
}

enum class Authors { Conflict, Unknown, Weak, Strong };

Authors compareAuthors(const std::vector<AuthorForm>& a, const std::vector<AuthorForm>& b) {
  if (a.empty() || b.empty()) return Authors::Unknown;
  const auto& shorter = a.size() <= b.size() ? a : b;
  const auto& longer = a.size() <= b.size() ? b : a;
  const std::size_t considered = std::min<std::size_t>(shorter.size(), 10);
  const bool first = samePerson(a.front(), b.front());
  std::size_t found = 0;
  for (std::size_t i = 0; i < considered; ++i) {
    // Without the first author, fewer than half found cannot become a match.
    if (!first && 2 * (found + considered - i) < considered) return Authors::Conflict;
    for (std::size_t j = 0; j < std::min<std::size_t>(longer.size(), 40); ++j)
      if (samePerson(shorter[i], longer[j])) {
        ++found;
        break;
      }
  }
  const double share = static_cast<double>(found) / static_cast<double>(considered);
  if (first && share >= 0.5) return Authors::Strong;
  if (first || share >= 0.5) return Authors::Weak;
  return Authors::Conflict;
}

// ---------------------------------------------------------------------------------------------
// Where a paper sits in its venue.

// Leading number of a volume or journal number ("24 Suppl 3" -> "24"); empty when there is none.
std::string leadingNumber(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out.push_back(c);
    else if (!out.empty() || (c != ' ' && c != '(')) break;
  }
  out.erase(0, std::min(out.find_first_not_of('0'), out.size()));
  return out;
}

struct PageRange {
  std::string first, last;  // folded, e.g. "s417", "e8", "100a"; empty when unknown
};

std::string digitsOf(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c >= '0' && c <= '9') out.push_back(c);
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

enum class Pages { Conflict, Unknown, Loose, Same };

bool endsWith(const std::string& s, const std::string& tail) {
  return !tail.empty() && s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// An article number of an online journal ("e12724", "c1804"): letters, then digits.
bool articleNumber(const std::string& page) {
  return !page.empty() && std::isalpha(static_cast<unsigned char>(page.front())) && digitsOf(page).size() >= 3;
}

Pages comparePages(const PageRange& a, const PageRange& b) {
  if (!a.first.empty() && a.first == b.first) return Pages::Same;
  const bool aAny = !a.first.empty() || !a.last.empty(), bAny = !b.first.empty() || !b.last.empty();
  if (!aAny || !bAny) return Pages::Unknown;
  // "488" against "487-488": one source printed only the last page of the range. (Two ranges
  // that share a page are two papers, one ending where the next begins.)
  if ((a.last.empty() && a.first == b.last) || (b.last.empty() && b.first == a.last)) return Pages::Loose;
  auto lastDigits = [](const PageRange& r) { return digitsOf(r.last.empty() ? r.first : r.last); };
  const auto la = lastDigits(a), lb = lastDigits(b);
  if (a.first.empty() || b.first.empty()) {
    // Exports that lost the first page keep the last one's final digits: "Suppl-29" or "t-20"
    // for "S417-S429" or "314-320".
    return endsWith(la, lb) || endsWith(lb, la) ? Pages::Loose : Pages::Conflict;
  }
  // "S3-89" against "S78-S89": the first page garbled, the last one the same.
  if (!a.last.empty() && !b.last.empty() && la == lb) return Pages::Loose;
  if (digitsOf(a.first) == digitsOf(b.first)) return Pages::Loose;  // "S417" and "417"
  // An online journal's article number against printed pages ("e12724" and "1-6", "c1804"
  // and "1014"): two ways of locating one article, neither contradicts the other.
  if (articleNumber(a.first) != articleNumber(b.first)) return Pages::Unknown;
  return Pages::Conflict;
}

// ---------------------------------------------------------------------------------------------
// Identifiers.

// Preprint servers' DOI prefixes. bioRxiv and medRxiv share 10.1101 with the journals of Cold
// Spring Harbor, whose DOIs do not start with a digit after the slash.
bool isPreprintDoi(std::string_view doi) {
  auto slash = doi.find('/');
  if (slash == std::string_view::npos) return false;
  auto prefix = doi.substr(0, slash), suffix = doi.substr(slash + 1);
  static const std::unordered_set<std::string_view> servers = {
      "10.48550",  // arXiv
      "10.2139",   // SSRN
      "10.21203",  // Research Square
      "10.5281",   // Zenodo
      "10.20944",  // Preprints.org
      "10.26434",  // ChemRxiv
      "10.31219",  // OSF Preprints
      "10.31234",  // PsyArXiv
      "10.31235",  // SocArXiv
      "10.36227",  // TechRxiv
      "10.22541",  // Authorea
  };
  if (servers.count(prefix)) return true;
  if (prefix == "10.1101") return !suffix.empty() && std::isdigit(static_cast<unsigned char>(suffix.front()));
  return prefix == "10.1590" && suffix.rfind("scielopreprints", 0) == 0;
}

std::string arxivFromDoi(std::string_view doi) {
  constexpr std::string_view prefix = "10.48550/arxiv.";
  return doi.rfind(prefix, 0) == 0 ? stripArxivVersion(doi.substr(prefix.size())) : std::string();
}

bool preprintVenueWords(const std::vector<std::string>& words) {
  static const std::unordered_set<std::string> servers = {"arxiv",     "biorxiv",        "medrxiv",  "ssrn",
                                                          "chemrxiv",  "psyarxiv",       "socarxiv", "techrxiv",
                                                          "preprints", "researchsquare", "authorea"};
  auto compact = joinWords(words, "");
  if (servers.count(compact)) return true;
  return std::any_of(words.begin(), words.end(), [](const std::string& w) { return servers.count(w) > 0; }) &&
         words.size() <= 3;
}

// A record of the preprint itself: it names no published version.
bool isPreprintRecord(const Paper& p, const std::vector<std::string>* venueWords = nullptr) {
  if (p.doi && !p.doi->empty() && !isPreprintDoi(normaliseDoi(*p.doi))) return false;
  if ((p.doi && !p.doi->empty()) || !p.arxivId.empty() || (p.preprintDoi && !p.preprintDoi->empty())) return true;
  if (venueWords) return preprintVenueWords(*venueWords);
  return p.venue && preprintVenueWords(foldWords(*p.venue));
}

std::string normalisePmcid(const std::string& s) {
  auto d = digitsOf(s);
  return d.empty() ? std::string() : "PMC" + d;
}

// ---------------------------------------------------------------------------------------------
// Everything merging compares, worked out once per record.

struct Profile {
  std::vector<std::string> publishedDois, preprintDois;
  std::string arxiv, pmid, pmcid;
  bool preprint = false;
  std::vector<TitleForm> titles;  // the whole title first, then its parts in other languages
  bool translatedTitle = false;
  std::vector<AuthorForm> authors;
  std::optional<int> year;
  std::vector<std::string> venueWords;
  std::string venueCompact;
  std::string volume, issue;
  PageRange pages;
  std::uint64_t fingerprint = 0;
};

std::uint64_t fnv(std::uint64_t h, std::string_view s) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= 0xff;  // field separator
  return h * 1099511628211ull;
}

std::vector<std::string> venueWordsOf(const std::string& venue) {
  // Bracketed parts are translations or notes ("Zhongguo zhen jiu [Chinese acupuncture]").
  std::string plain;
  int depth = 0;
  for (char c : venue) {
    if (c == '[') ++depth;
    else if (c == ']') depth = std::max(0, depth - 1);
    else if (depth == 0) plain.push_back(c);
  }
  std::vector<std::string> out;
  for (auto& w : foldWords(plain))
    if (!isStopWord(w)) out.push_back(std::move(w));
  return out;
}

Profile makeProfile(const Paper& p) {
  Profile pr;
  auto addDoi = [&](const std::optional<std::string>& raw) {
    if (!raw || trim(*raw).empty()) return;
    auto d = normaliseDoi(*raw);
    if (auto ax = arxivFromDoi(d); !ax.empty() && pr.arxiv.empty()) pr.arxiv = asciiLower(ax);
    auto& into = isPreprintDoi(d) ? pr.preprintDois : pr.publishedDois;
    if (std::find(into.begin(), into.end(), d) == into.end()) into.push_back(d);
  };
  addDoi(p.doi);
  addDoi(p.preprintDoi);
  if (!p.arxivId.empty()) pr.arxiv = asciiLower(stripArxivVersion(trim(p.arxivId)));
  pr.pmid = digitsOf(p.pmid);
  pr.pmid.erase(0, std::min(pr.pmid.find_first_not_of('0'), pr.pmid.size()));
  pr.pmcid = normalisePmcid(p.pmcid);

  auto title = cleanTitle(p.title);
  pr.translatedTitle = title.translated;
  pr.titles.push_back(makeTitleForm(title.text));
  for (const auto& part : titleParts(title.text)) pr.titles.push_back(makeTitleForm(part));

  for (std::size_t i = 0; i < p.authors.size() && i < 40; ++i) {
    auto a = makeAuthorForm(p.authors[i]);
    if (!a.names.empty() && !corporateAuthor(a)) pr.authors.push_back(std::move(a));
  }
  pr.year = p.year;
  if (p.venue) {
    pr.venueWords = venueWordsOf(*p.venue);
    pr.venueCompact = joinWords(pr.venueWords, "");
  }
  pr.preprint = isPreprintRecord(p, &pr.venueWords);
  pr.volume = leadingNumber(p.volume);
  pr.issue = leadingNumber(p.issue);
  pr.pages = parsePages(p.pages);

  std::uint64_t h = 1469598103934665603ull;
  for (const auto& d : pr.publishedDois) h = fnv(h, d);
  for (const auto& d : pr.preprintDois) h = fnv(h, d);
  const std::string noVenue;
  const std::string* fields[] = {&pr.arxiv, &pr.pmid, &pr.pmcid, &p.title, p.venue ? &*p.venue : &noVenue,
                                 &p.volume, &p.issue, &p.pages};
  for (const auto* field : fields) h = fnv(h, *field);
  for (const auto& a : p.authors) h = fnv(h, a);
  h = fnv(h, p.year ? std::to_string(*p.year) : std::string());
  pr.fingerprint = h;
  return pr;
}

// ---------------------------------------------------------------------------------------------
// The decision for one pair.

enum class Venue { Different, Unknown, Compatible };

// One venue under two names: full and abbreviated ("Ann. N.Y. Acad. Sci."), with or without a
// subtitle or a second-language name.
Venue compareVenues(const Profile& a, const Profile& b) {
  if (a.venueWords.empty() || b.venueWords.empty()) return Venue::Unknown;
  if (a.venueCompact == b.venueCompact) return Venue::Compatible;
  // Each word of the shorter name starts a word of the longer one, in order.
  auto abbreviates = [](const std::vector<std::string>& shorter, const std::vector<std::string>& longer) {
    std::size_t k = 0;
    for (const auto& w : shorter) {
      while (k < longer.size() && longer[k].rfind(w, 0) != 0) ++k;
      if (k == longer.size()) return false;
      ++k;
    }
    return true;
  };
  const auto& x = a.venueWords;
  const auto& y = b.venueWords;
  const bool abbreviated = (x.size() <= y.size() && abbreviates(x, y)) || (y.size() <= x.size() && abbreviates(y, x));
  if (abbreviated) return Venue::Compatible;
  const auto& sc = a.venueCompact.size() <= b.venueCompact.size() ? a.venueCompact : b.venueCompact;
  const auto& lc = a.venueCompact.size() <= b.venueCompact.size() ? b.venueCompact : a.venueCompact;
  if (sc.size() >= 6 && lc.rfind(sc, 0) == 0) return Venue::Compatible;
  return Venue::Different;
}

enum class TitleMatch { None, PartialShort, Close, PartialLong, Near, Exact };

struct TitleComparison {
  TitleMatch level = TitleMatch::None;
  bool numbersDiffer = false;
  bool notice = false;  // one is a notice about the other
};

TitleMatch compareForms(const TitleForm& a, const TitleForm& b) {
  if (a.compact.empty() || b.compact.empty()) return TitleMatch::None;
  if (a.compact == b.compact) return TitleMatch::Exact;
  const auto& s = a.compact.size() <= b.compact.size() ? a.compact : b.compact;
  const auto& l = a.compact.size() <= b.compact.size() ? b.compact : a.compact;
  const std::size_t limit = l.size() / 5;
  if (l.size() - s.size() <= limit && histogramDistance(a.letters, b.letters) <= limit) {
    auto d = editDistance(s, l, limit);
    if (d <= limit) {
      double sim = 1.0 - static_cast<double>(d) / static_cast<double>(l.size());
      if (sim >= 0.9) return TitleMatch::Near;
      if (sim >= 0.8) return TitleMatch::Close;
    }
  }
  // A subtitle or a leading label dropped, or a title cut off: one runs on from the other.
  const auto& sf = a.compact.size() <= b.compact.size() ? a : b;
  if (sf.contentWords >= 3 && s.size() >= 20) {
    const std::size_t slack = s.size() / 20;
    bool prefix = editDistance(s, std::string_view(l).substr(0, s.size()), slack) <= slack;
    bool suffix = !prefix && editDistance(s, std::string_view(l).substr(l.size() - s.size()), slack) <= slack;
    if (prefix || suffix) return s.size() >= 60 ? TitleMatch::PartialLong : TitleMatch::PartialShort;
  }
  return TitleMatch::None;
}

TitleComparison compareTitles(const Profile& a, const Profile& b) {
  TitleComparison best;
  for (std::size_t i = 0; i < a.titles.size(); ++i)
    for (std::size_t j = 0; j < b.titles.size(); ++j) {
      auto level = compareForms(a.titles[i], b.titles[j]);
      if (level > best.level ||
          (level == best.level && best.numbersDiffer && a.titles[i].digits == b.titles[j].digits)) {
        best.level = level;
        best.numbersDiffer = a.titles[i].digits != b.titles[j].digits;
      }
    }
  best.notice = a.titles.front().notice != b.titles.front().notice;
  return best;
}

bool disjoint(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() || b.empty()) return false;
  for (const auto& x : a)
    if (std::find(b.begin(), b.end(), x) != b.end()) return false;
  return true;
}

bool differ(const std::string& a, const std::string& b) { return !a.empty() && !b.empty() && a != b; }

// How sure merging is that a and b are one paper: 0 when they are not (or it cannot tell),
// higher for stronger evidence. Pairs are joined strongest first.
int matchStrength(const Profile& a, const Profile& b) {
  // Different identifiers are different papers; a preprint's DOI is no conflict with its
  // published version's, as those are kept apart.
  if (disjoint(a.publishedDois, b.publishedDois) || disjoint(a.preprintDois, b.preprintDois)) return 0;
  if (differ(a.arxiv, b.arxiv) || differ(a.pmid, b.pmid) || differ(a.pmcid, b.pmcid)) return 0;

  const bool preprintPair = a.preprint != b.preprint;
  int yearGap = 0;
  if (a.year && b.year) {
    yearGap = std::abs(*a.year - *b.year);
    // A preprint often appears a year or two before its journal version; an online-first
    // record a year before the printed journal.
    if (yearGap > (preprintPair ? 2 : 1)) return 0;
  }

  // Same title and authors in another volume or number of the venue is another paper. (A
  // preprint has neither.)
  const auto pages = comparePages(a.pages, b.pages);
  const bool sameVolume = !a.volume.empty() && a.volume == b.volume;
  if (!preprintPair && (differ(a.volume, b.volume) || (differ(a.issue, b.issue) && pages != Pages::Same))) return 0;

  const auto title = compareTitles(a, b);
  if (title.notice) return 0;
  // Unlike titles leave only a translated title on the same pages of the same number to look for:
  // titles that plainly differ never join on where they are printed alone.
  if (title.level == TitleMatch::None && (!(a.translatedTitle || b.translatedTitle) || !sameVolume ||
                                          differ(a.issue, b.issue) || pages != Pages::Same || a.pages.last.empty()))
    return 0;
  const auto authors = compareAuthors(a.authors, b.authors);
  if (authors == Authors::Conflict) return 0;
  const auto venue = compareVenues(a, b);
  // Other pages are another paper too, unless all else is the same: one number of a venue does
  // not print one title of the same authors twice, so there one record garbled its pages.
  const bool sameIssue = sameVolume && !a.issue.empty() && a.issue == b.issue;
  if (!preprintPair && pages == Pages::Conflict &&
      !(sameIssue && yearGap == 0 && title.level == TitleMatch::Exact && !title.numbersDiffer &&
        authors == Authors::Strong && venue == Venue::Compatible))
    return 0;
  const bool located = sameVolume && pages == Pages::Same;
  const bool recurring = a.titles.front().recurring || b.titles.front().recurring;

  int score = 0;
  if (recurring) {
    // "Editorial" of one author in one venue and year: only the place in the venue tells.
    if (title.level == TitleMatch::Exact && located && yearGap == 0) score = 60;
  } else if (title.numbersDiffer) {
    // "Type I" and "Type II", "HPV16" and "HPV18": one digit apart is another paper, unless
    // everything else says it is a typo.
    if (title.level >= TitleMatch::Close && located && authors == Authors::Strong && yearGap == 0) score = 50;
  } else if (preprintPair) {
    // A preprint and its journal version: no venue or pages in common, the title often reworded
    // on the way; the authors carry the weight.
    const bool near = title.level >= TitleMatch::Near || title.level == TitleMatch::PartialLong;
    if (authors == Authors::Unknown) score = 0;
    else if (title.level == TitleMatch::Exact) score = 100;
    else if (near) score = 90;
    else if (title.level != TitleMatch::None && authors == Authors::Strong) score = 60;
    if (score > 0 && yearGap > 0) score -= 5;
  } else if (yearGap == 0) {
    const bool near = title.level >= TitleMatch::Near || title.level == TitleMatch::PartialLong;
    if (authors == Authors::Unknown) {
      if ((near && located) || (title.level == TitleMatch::Exact && venue == Venue::Compatible)) score = 40;
    } else if (title.level == TitleMatch::Exact) {
      score = 100;
    } else if (near) {
      score = 90;
    } else if (title.level == TitleMatch::Close && authors == Authors::Strong &&
               (located || venue == Venue::Compatible)) {
      score = 70;
    } else if (title.level == TitleMatch::PartialShort &&
               (located || (authors == Authors::Strong && venue == Venue::Compatible && pages == Pages::Same))) {
      score = 65;
    } else if (authors == Authors::Strong && located && !a.pages.last.empty() && a.pages.last == b.pages.last &&
               venue != Venue::Different) {
      // The same page range of one volume, by the same authors, under a translated title.
      score = 55;
    }
  } else {
    // A year apart: an online-first record and the printed one, in one venue. Without the
    // venue to say so it may as well be a conference paper and its journal version, or a
    // thesis and a later paper of it.
    const bool near = title.level >= TitleMatch::Near || title.level == TitleMatch::PartialLong;
    if (near && authors != Authors::Unknown && (located || venue == Venue::Compatible)) score = 45;
  }
  if (score > 0 && authors == Authors::Strong) score += 2;
  if (score > 0 && located) score += 1;
  return score;
}

// ---------------------------------------------------------------------------------------------
// Grouping: union-find over identifier links and bibliographic matches.

struct Cluster {
  std::vector<std::string> publishedDois, preprintDois, arxiv, pmid, pmcid, volumes;
  std::optional<int> minYear, maxYear;
  bool anyPreprint = false, anyPublished = false;
};

void addUnique(std::vector<std::string>& into, const std::vector<std::string>& from) {
  for (const auto& x : from)
    if (std::find(into.begin(), into.end(), x) == into.end()) into.push_back(x);
}

class Groups {
 public:
  explicit Groups(const std::vector<Profile>& profiles) : parent_(profiles.size()), clusters_(profiles.size()) {
    std::iota(parent_.begin(), parent_.end(), std::size_t{0});
    for (std::size_t i = 0; i < profiles.size(); ++i) {
      const auto& p = profiles[i];
      auto& c = clusters_[i];
      c.publishedDois = p.publishedDois;
      c.preprintDois = p.preprintDois;
      auto one = [](const std::string& s) {
        return s.empty() ? std::vector<std::string>{} : std::vector<std::string>{s};
      };
      c.arxiv = one(p.arxiv);
      c.pmid = one(p.pmid);
      c.pmcid = one(p.pmcid);
      c.volumes = p.preprint ? std::vector<std::string>{} : one(p.volume);
      c.minYear = c.maxYear = p.year;
      c.anyPreprint = p.preprint;
      c.anyPublished = !p.preprint;
    }
  }

  std::size_t find(std::size_t i) {
    while (parent_[i] != i) {
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }

  // Joins the groups of a and b; with `checked`, only when the joined group would still be one
  // paper: a chain of fair matches must not join two papers that each carry their own DOI.
  bool join(std::size_t a, std::size_t b, bool checked) {
    a = find(a);
    b = find(b);
    if (a == b) return true;
    auto& x = clusters_[a];
    auto& y = clusters_[b];
    if (checked) {
      if (disjoint(x.publishedDois, y.publishedDois) || disjoint(x.preprintDois, y.preprintDois) ||
          disjoint(x.arxiv, y.arxiv) || disjoint(x.pmid, y.pmid) || disjoint(x.pmcid, y.pmcid) ||
          disjoint(x.volumes, y.volumes))
        return false;
      if (x.minYear && y.minYear) {
        int span = std::max(*x.maxYear, *y.maxYear) - std::min(*x.minYear, *y.minYear);
        bool mixed = (x.anyPreprint || y.anyPreprint) && (x.anyPublished || y.anyPublished);
        if (span > (mixed ? 2 : 1)) return false;
      }
    }
    if (a > b) std::swap(a, b);  // the smaller index leads: the same for any order of joins
    auto& lead = clusters_[a];
    auto& other = clusters_[b];
    addUnique(lead.publishedDois, other.publishedDois);
    addUnique(lead.preprintDois, other.preprintDois);
    addUnique(lead.arxiv, other.arxiv);
    addUnique(lead.pmid, other.pmid);
    addUnique(lead.pmcid, other.pmcid);
    addUnique(lead.volumes, other.volumes);
    if (other.minYear) {
      lead.minYear = lead.minYear ? std::min(*lead.minYear, *other.minYear) : other.minYear;
      lead.maxYear = lead.maxYear ? std::max(*lead.maxYear, *other.maxYear) : other.maxYear;
    }
    lead.anyPreprint = lead.anyPreprint || other.anyPreprint;
    lead.anyPublished = lead.anyPublished || other.anyPublished;
    parent_[b] = a;
    return true;
  }

 private:
  std::vector<std::size_t> parent_;
  std::vector<Cluster> clusters_;
};

// Block keys: two records are compared only when they share one. Titles give their first and
// last characters (a typo spoils one end, a dropped subtitle or note the other), the first
// author gives family name and year, and volume with first page catches retitled records.
// Keys are hashed: a collision only costs a comparison.
std::vector<std::uint64_t> blockKeys(const Profile& p) {
  std::vector<std::uint64_t> keys;
  constexpr std::size_t span = 20;
  const std::uint64_t seed = 1469598103934665603ull;
  for (const auto& t : p.titles) {
    if (t.compact.empty()) continue;
    keys.push_back(fnv(fnv(seed, "t<"), std::string_view(t.compact).substr(0, span)));
    if (t.compact.size() > span)
      keys.push_back(fnv(fnv(seed, "t>"), std::string_view(t.compact).substr(t.compact.size() - span)));
  }
  if (!p.authors.empty() && !p.authors.front().family.empty()) {
    const auto family = fnv(fnv(seed, "a:"), p.authors.front().family.front());
    if (p.year) {
      // Under its year and the next, so that records a year apart meet.
      keys.push_back(fnv(family, std::to_string(*p.year)));
      keys.push_back(fnv(family, std::to_string(*p.year + 1)));
    } else {
      keys.push_back(family);
    }
  }
  if (!p.volume.empty() && !p.pages.first.empty()) keys.push_back(fnv(fnv(fnv(seed, "v:"), p.volume), p.pages.first));
  return keys;
}

std::vector<std::string> identifierKeys(const Profile& p) {
  std::vector<std::string> keys;
  for (const auto& d : p.publishedDois) keys.push_back("doi:" + d);
  for (const auto& d : p.preprintDois) keys.push_back("doi:" + d);
  if (!p.arxiv.empty()) keys.push_back("arxiv:" + p.arxiv);
  if (!p.pmid.empty()) keys.push_back("pmid:" + p.pmid);
  if (!p.pmcid.empty()) keys.push_back("pmcid:" + p.pmcid);
  return keys;
}

struct Edge {
  int strength;
  std::uint64_t low, high;  // the pair's fingerprints: a order that the input order cannot change
  std::size_t a, b;
};

std::vector<std::size_t> groupRecords(const std::vector<Profile>& profiles) {
  const std::size_t n = profiles.size();
  Groups groups(profiles);

  std::unordered_map<std::string, std::size_t> byIdentifier;
  for (std::size_t i = 0; i < n; ++i)
    for (const auto& k : identifierKeys(profiles[i])) {
      auto [it, fresh] = byIdentifier.emplace(k, i);
      if (!fresh) groups.join(it->second, i, false);
    }

  std::vector<std::pair<std::uint64_t, std::size_t>> keyed;
  for (std::size_t i = 0; i < n; ++i)
    for (auto k : blockKeys(profiles[i])) keyed.emplace_back(k, i);
  std::sort(keyed.begin(), keyed.end());

  // Candidate pairs as (lower index << 32 | higher index); one pair may come from several blocks.
  std::vector<std::uint64_t> candidates;
  auto consider = [&](std::size_t i, std::size_t j) {
    if (i == j) return;
    if (i > j) std::swap(i, j);
    candidates.push_back((static_cast<std::uint64_t>(i) << 32) | j);
  };
  constexpr std::size_t allPairsUpTo = 48, window = 12;
  std::vector<std::size_t> members;
  for (std::size_t start = 0; start < keyed.size();) {
    std::size_t end = start;
    members.clear();
    while (end < keyed.size() && keyed[end].first == keyed[start].first) members.push_back(keyed[end++].second);
    start = end;
    if (members.size() < 2) continue;
    if (members.size() <= allPairsUpTo) {
      for (std::size_t x = 0; x < members.size(); ++x)
        for (std::size_t y = x + 1; y < members.size(); ++y) consider(members[x], members[y]);
      continue;
    }
    // A crowded block ("the effect of", a common surname): neighbours in title order only.
    std::sort(members.begin(), members.end(), [&](std::size_t x, std::size_t y) {
      const auto& tx = profiles[x].titles.front().compact;
      const auto& ty = profiles[y].titles.front().compact;
      return tx != ty ? tx < ty : profiles[x].fingerprint < profiles[y].fingerprint;
    });
    for (std::size_t x = 0; x < members.size(); ++x)
      for (std::size_t y = x + 1; y < members.size() && y <= x + window; ++y) consider(members[x], members[y]);
  }

  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  std::vector<Edge> edges;
  for (auto c : candidates) {
    const std::size_t i = static_cast<std::size_t>(c >> 32), j = static_cast<std::size_t>(c & 0xFFFFFFFFu);
    // Already one paper by an identifier: nothing to decide.
    if (groups.find(i) == groups.find(j)) continue;
    const auto& x = profiles[i];
    const auto& y = profiles[j];
    // The decision sees the pair in fingerprint order, so it cannot depend on arrival order.
    int strength = x.fingerprint <= y.fingerprint ? matchStrength(x, y) : matchStrength(y, x);
    if (strength > 0)
      edges.push_back({strength, std::min(x.fingerprint, y.fingerprint), std::max(x.fingerprint, y.fingerprint), i, j});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) {
    if (x.strength != y.strength) return x.strength > y.strength;
    if (x.low != y.low) return x.low < y.low;
    return x.high < y.high;
  });
  for (const auto& e : edges) groups.join(e.a, e.b, true);

  std::vector<std::size_t> root(n);
  for (std::size_t i = 0; i < n; ++i) root[i] = groups.find(i);
  return root;
}

// ---------------------------------------------------------------------------------------------
// Building the merged paper.

// The published version's DOI leads; a preprint's DOI goes to preprintDoi beside it.
void settleDois(Paper& p, const Paper* other) {
  std::optional<std::string> published, preprint;
  using Slot = const std::optional<std::string>*;
  for (Slot d : {Slot{&p.doi}, Slot{other ? &other->doi : nullptr}, Slot{&p.preprintDoi},
                 Slot{other ? &other->preprintDoi : nullptr}}) {
    if (!d || !*d || d->value().empty()) continue;
    auto& slot = isPreprintDoi(normaliseDoi(**d)) ? preprint : published;
    if (!slot) slot = **d;
  }
  p.doi = published ? published : preprint;
  p.preprintDoi = published ? preprint : std::nullopt;
}

void absorb(Paper& into, const Paper& from) {
  for (const auto& s : from.sources)
    if (std::find(into.sources.begin(), into.sources.end(), s) == into.sources.end()) into.sources.push_back(s);

  // The published version leads: its DOI first, its venue and place in it.
  const bool intoPreprint = isPreprintRecord(into), fromPreprint = isPreprintRecord(from);
  settleDois(into, &from);
  if (intoPreprint && !fromPreprint) {
    if (from.venue) into.venue = from.venue;
    if (!from.volume.empty()) into.volume = from.volume;
    if (!from.issue.empty()) into.issue = from.issue;
    if (!from.pages.empty()) into.pages = from.pages;
    if (from.year) into.year = from.year;
  }

  if (into.arxivId.empty()) into.arxivId = from.arxivId;
  if (into.pmid.empty()) into.pmid = from.pmid;
  if (into.pmcid.empty()) into.pmcid = from.pmcid;
  if (into.volume.empty()) into.volume = from.volume;
  if (into.issue.empty()) into.issue = from.issue;
  if (into.pages.empty()) into.pages = from.pages;
  if (!into.year && from.year) into.year = from.year;
  if (from.citations && (!into.citations || *from.citations > *into.citations)) into.citations = from.citations;
  if (into.abstract.size() < from.abstract.size()) into.abstract = from.abstract;
  if (into.authors.size() < from.authors.size()) into.authors = from.authors;
  if (!into.venue && from.venue) into.venue = from.venue;
  if (!into.pdfUrl && from.pdfUrl) into.pdfUrl = from.pdfUrl;
  if (into.url.empty()) into.url = from.url;
  into.sourceRank = std::max(into.sourceRank, from.sourceRank);
}

// Query and context words: folded, without stop words, each once.
std::vector<std::string> terms(const std::string& text) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (auto& w : foldWords(text))
    if (!isStopWord(w) && seen.insert(w).second) out.push_back(std::move(w));
  return out;
}

// Author names, researcher names and excluded keywords, each folded to a phrase; ones that fold
// to nothing are left out.
std::vector<std::string> phrases(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts)
    if (auto folded = foldForMatch(t); !folded.empty()) out.push_back(std::move(folded));
  return out;
}

// Share of `words` found in any of `texts`.
double fraction(const std::vector<std::string>& words, std::initializer_list<const FoldedText*> texts) {
  if (words.empty()) return 0.0;
  std::size_t hit = 0;
  for (const auto& w : words)
    if (std::any_of(texts.begin(), texts.end(), [&](const FoldedText* t) { return t->hasWord(w); })) ++hit;
  return static_cast<double>(hit) / static_cast<double>(words.size());
}

// The search's filters and terms, folded once for all papers.
struct PreparedFilters {
  std::optional<std::string> author;
  std::vector<std::string> excluded, researchers, queryTerms, contextTerms;
};

PreparedFilters prepare(const SearchFilters& f) {
  PreparedFilters out;
  if (f.author) out.author = foldForMatch(*f.author);
  out.excluded = phrases(f.excludeKeywords);
  out.researchers = phrases(f.researcherNames);
  out.queryTerms = terms(f.query);
  out.contextTerms = terms(f.context);
  return out;
}

bool withinNumbers(const Paper& p, const SearchFilters& f) {
  if ((f.yearStart || f.yearEnd) && !p.year) return false;
  if (f.yearStart && *p.year < *f.yearStart) return false;
  if (f.yearEnd && *p.year > *f.yearEnd) return false;
  return !f.minCitations || p.citations.value_or(0) >= *f.minCitations;
}

double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

}  // namespace

MergeOutcome mergePapers(const std::vector<std::vector<Paper>>& perSource) {
  MergeOutcome out;
  std::vector<const Paper*> all;
  for (const auto& list : perSource)
    for (const auto& paper : list) all.push_back(&paper);
  out.totalFound = static_cast<int>(all.size());

  std::vector<Profile> profiles;
  profiles.reserve(all.size());
  out.papers.reserve(all.size());
  for (const auto* p : all) profiles.push_back(makeProfile(*p));
  auto root = groupRecords(profiles);

  std::unordered_map<std::size_t, std::size_t> paperOf;
  for (std::size_t i = 0; i < all.size(); ++i) {
    auto [it, fresh] = paperOf.emplace(root[i], out.papers.size());
    if (fresh) {
      out.papers.push_back(*all[i]);
      settleDois(out.papers.back(), nullptr);
    } else {
      absorb(out.papers[it->second], *all[i]);
      ++out.duplicatesRemoved;
    }
  }
  return out;
}

std::vector<Paper> filterAndRank(std::vector<Paper> papers, const SearchFilters& f) {
  const auto prepared = prepare(f);
  std::vector<Paper> kept;
  for (auto& p : papers) {
    if (!withinNumbers(p, f)) continue;
    // Each text is folded and split into words once, however many terms and phrases look in it.
    const FoldedText authors(p.authors);
    if (prepared.author && !authors.hasPhrase(*prepared.author)) continue;
    const FoldedText title(p.title), abstract(p.abstract);
    if (std::any_of(prepared.excluded.begin(), prepared.excluded.end(),
                    [&](const std::string& k) { return title.hasPhrase(k) || abstract.hasPhrase(k); }))
      continue;

    double score = 0.5 * fraction(prepared.queryTerms, {&title}) + 0.25 * fraction(prepared.queryTerms, {&abstract}) +
                   0.15 * p.sourceRank + 0.05 * fraction(prepared.contextTerms, {&title, &abstract});
    for (const auto& name : prepared.researchers)
      if (authors.hasPhrase(name)) score += 0.05;
    if (p.sources.size() > 1) score += 0.05;
    p.relevance = round3(std::min(1.0, score));
    double cites = static_cast<double>(p.citations.value_or(0));
    p.quality = round3(std::min(1.0, 0.8 * std::min(1.0, std::log10(1.0 + cites) / 4.0) + (p.venue ? 0.2 : 0.0)));
    kept.push_back(std::move(p));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Paper& a, const Paper& b) {
    if (a.relevance != b.relevance) return a.relevance > b.relevance;
    return a.citations.value_or(0) > b.citations.value_or(0);
  });
  if (static_cast<int>(kept.size()) > f.wanted) kept.resize(static_cast<std::size_t>(f.wanted));
  return kept;
}

}  // namespace quillory
