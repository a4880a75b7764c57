/*
 * Keeps the registry of sources and supplies the helpers that clean, order and bound what those
 * sources deliver. Registrars add to one shared vector, re-sorted at each registration, and both
 * the lookup by id and the ordering of a paper's source names read it. Fetched answers gather
 * under a mutex and reach the cache only through keepIn. The two markup cleaners share one entity
 * decoder and finish in collapseSpace, which merges blanks and repairs the UTF-8. boundPaper
 * applies the size and validity limits to a whole paper, repairing its text before cutting it.
 */
#include "sources/source.hpp"

#include <algorithm>
#include <cstdint>

#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace quillory {

static std::vector<SourceInfo>& mutableRegistry() {
  // Built on first use, so a registrar that is a static object in another translation unit can
  // register during start-up whatever the order of initialisation.
  static std::vector<SourceInfo> registry;
  return registry;
}

const std::vector<SourceInfo>& sourceRegistry() { return mutableRegistry(); }

// The result points into the registry vector: a later registration may reallocate or re-sort it,
// so the pointer must not be held across one. An unknown id gives null.
const SourceInfo* findSource(std::string_view id) {
  for (const auto& info : sourceRegistry())
    if (info.id == id) return &info;
  return nullptr;
}

SourceRegistrar::SourceRegistrar(SourceInfo info) {
  auto& reg = mutableRegistry();
  reg.push_back(std::move(info));
  // Registration order depends on link order; the declared order is the one users see.
  std::stable_sort(reg.begin(), reg.end(), [](const SourceInfo& a, const SourceInfo& b) {
    // Equal orders fall back to the id, so the result doesn't depend on which source registered
    // first.
    return a.order != b.order ? a.order < b.order : a.id < b.id;
  });
}

std::string boundedReason(std::string_view reason) {
  if (reason.size() <= kLongestSourceReason) return std::string(reason);
  // Three bytes in UTF-8. They are taken off the limit before the cut, so the ellipsis doesn't
  // push the text past kLongestSourceReason.
  static constexpr std::string_view ellipsis = "\u2026";
  return utf8Truncate(reason, kLongestSourceReason - ellipsis.size()) + std::string(ellipsis);
}

void FetchedAnswers::add(std::string key, std::string body) {
  // httpGetAll fetches on several threads with the same settings, so answers can be added here at
  // the same time.
  std::lock_guard lock(mutex_);
  answers_.emplace_back(std::move(key), std::move(body));
}

void FetchedAnswers::keepIn(AnswerCache& cache, const std::string& source) {
  std::lock_guard lock(mutex_);
  for (const auto& [key, body] : answers_) {
    try {
      cache.keep(key, source, body);
    } catch (const std::exception& e) {
      serviceLog().warn("{} {}: answer not kept in the cache: {}", isoNow(), source, e.what());
      break;  // the next write would meet the same trouble
    }
  }
  // Runs after a failed write too: answers that weren't kept are dropped, and a second call would
  // not write them again.
  answers_.clear();
}

void orderSources(Paper& p) {
  const auto& registry = sourceRegistry();
  auto place = [&](const std::string& name) {
    for (std::size_t i = 0; i < registry.size(); ++i)
      if (registry[i].displayName == name) return i;
    // A name the registry doesn't have sorts behind all registered ones; the stable sort leaves
    // several such names in the order they had.
    return registry.size();
  };
  std::stable_sort(p.sources.begin(), p.sources.end(),
                   [&](const auto& a, const auto& b) { return place(a) < place(b); });
}

// The day count is widened before multiplying, as 86400 seconds times more than 24855 days would
// overflow a 32-bit int.
std::string recentDay(std::int64_t since, int days) { return utcDay(since - std::int64_t{days} * 86400); }

std::string normaliseDoi(std::string_view doi) {
  auto d = asciiLower(trim(doi));
  for (std::string_view prefix :
       {"https://doi.org/", "http://doi.org/", "https://dx.doi.org/", "http://dx.doi.org/", "doi:"}) {
    if (d.rfind(prefix, 0) == 0) {
      // Trimmed again for forms such as "doi: 10.1000/abc". Only one prefix is removed, and
      // nothing checks that the rest is a DOI.
      d = trim(d.substr(prefix.size()));
      break;
    }
  }
  return d;
}

std::string stripArxivVersion(std::string_view id) {
  std::string s(id);
  auto v = s.rfind('v');
  // Only a final "v" with digits after it is a version: "2101.00001v2" loses "v2", while
  // "solv-int/9901001" stays whole. The length test matters because all_of is true for an empty
  // range, which would strip a bare trailing "v".
  if (v != std::string::npos && v + 1 < s.size() &&
      std::all_of(s.begin() + static_cast<long>(v) + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    s.erase(v);
  return s;
}

namespace {

void appendUtf8(std::string& out, std::uint32_t cp) {
  // NUL, surrogate halves and values past the Unicode range have no usable encoding here and
  // become the replacement character U+FFFD.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one entity starting at s[i] == '&'; returns the characters consumed, 0 if none.
std::size_t decodeEntity(std::string_view s, std::size_t i, std::string& out) {
  auto semi = s.find(';', i);
  // The distance limit keeps a plain "&" from pairing with a semicolon much later in the sentence.
  // The longest code point still fits: in "&#x10FFFF;" the semicolon is 9 places on.
  if (semi == std::string_view::npos || semi - i > 10) return 0;
  auto name = s.substr(i + 1, semi - i - 1);
  static const std::pair<std::string_view, std::string_view> named[] = {{"amp", "&"},   {"lt", "<"},   {"gt", ">"},
                                                                        {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
  for (const auto& [n, v] : named)
    if (name == n) {
      out += v;
      return semi - i + 1;
    }
  if (name.size() >= 2 && name[0] == '#') {
    bool hex = name[1] == 'x' || name[1] == 'X';
    auto digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    std::uint32_t cp = 0;
    for (char c : digits) {
      int v = (c >= '0' && c <= '9')          ? c - '0'
              : hex && (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : hex && (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                              : -1;
      if (v < 0) return 0;
      cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
      // Tested after every digit, so cp is at most 0x10FFFF before the next multiplication and
      // can't overflow 32 bits however many digits follow. Too large a number leaves the entity as
      // text.
      if (cp > 0x10FFFF) return 0;
    }
    appendUtf8(out, cp);
    return semi - i + 1;
  }
  return 0;
}

}  // namespace

std::string collapseSpace(std::string_view s) {
  std::string out;
  bool space = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v') {
      space = true;
      continue;
    }
    // No-break spaces count as spaces: sources leave them beside ordinary ones ("a\u00A0 reflex\u00E3o").
    if (s.compare(i, 2, "\xC2\xA0") == 0) {
      space = true;
      // Steps over the second byte of the no-break space; the loop's own increment passes the
      // first.
      ++i;
      continue;
    }
    // A blank is written only once a visible character follows, so runs shrink to one space and
    // leading and trailing blanks vanish.
    if (space && !out.empty()) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return utf8Sanitise(out);
}

std::string plainText(std::string_view markup) {
  std::string out;
  out.reserve(markup.size());
  std::size_t i = 0;
  bool headingOnly = false;  // inside a JATS <title>: "Abstract" headings are not text
  std::string heading;
  while (i < markup.size()) {
    char c = markup[i];
    if (c == '<') {
      auto end = markup.find('>', i);
      if (end == std::string_view::npos) break;  // a cut-off tag: nothing after it is text
      auto tag = asciiLower(markup.substr(i + 1, end - i - 1));
      bool closing = !tag.empty() && tag[0] == '/';
      // Reduces the tag to its bare name: "/jats:p" and "p id=..." both give "p", and "br/" gives
      // "br". The namespace prefix goes in the next step.
      auto name = tag.substr(closing ? 1 : 0, tag.find_first_of(" \t\n/", closing ? 1 : 0) - (closing ? 1 : 0));
      if (auto colon = name.find(':'); colon != std::string::npos) name = name.substr(colon + 1);
      if (name == "title") {
        if (!closing) {
          headingOnly = true;
          heading.clear();
        } else {
          headingOnly = false;
          // Other headings stay in the text, set off by spaces so they don't run into the words
          // around them.
          if (asciiLower(trim(heading)) != "abstract") out += " " + heading + " ";
        }
      }
      // Block ends separate words that the markup alone kept apart.
      if (name == "p" || name == "sec" || name == "title" || name == "br" || name == "list-item" || name == "div")
        out.push_back(' ');
      i = end + 1;
      continue;
    }
    // Text inside a title is held back until its closing tag shows whether it is the "Abstract"
    // heading.
    std::string& sink = headingOnly ? heading : out;
    if (c == '&') {
      if (auto used = decodeEntity(markup, i, sink)) {
        i += used;
        continue;
      }
    }
    // An "&" that starts no known entity also ends up here and is copied as it stands.
    sink.push_back(c);
    ++i;
  }
  return collapseSpace(out);
}

namespace {

// The end of an HTML tag that starts at s[i] == '<' ("<i>", "</span>", "<br/>", "<a href=...>"),
// or 0 when what follows is text ("p < 0.05", "x<y and z>w").
std::size_t tagEnd(std::string_view s, std::size_t i) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  std::size_t j = i + 1;
  if (j < s.size() && s[j] == '/') ++j;
  if (j >= s.size() || !letter(s[j])) return 0;
  while (j < s.size() && (letter(s[j]) || (s[j] >= '0' && s[j] <= '9') || s[j] == ':' || s[j] == '-')) ++j;
  if (j < s.size() && s[j] == '>') return j + 1;
  // j is at most s.size() here, which compare accepts; at the end of the text it simply finds no
  // match.
  if (s.compare(j, 2, "/>") == 0) return j + 2;
  if (j >= s.size() || (s[j] != ' ' && s[j] != '\n' && s[j] != '\t')) return 0;
  // Attributes: up to the next '>', with no other '<' on the way and at least one '='.
  auto end = s.find_first_of("<>", j);
  if (end == std::string_view::npos || s[end] != '>' || end - j > 1000) return 0;
  // The "=" test settles "x<y and z>w": "y" reads like a tag name and a ">" follows, but " and z"
  // has no "=", so it stays text.
  return s.substr(j, end - j).find('=') == std::string_view::npos ? 0 : end + 1;
}

// One pass: tags dropped (block tags leave a space), entities decoded. Whether anything changed.
bool htmlPass(std::string_view in, std::string& out) {
  static const std::string_view blocks[] = {"p", "/p", "br", "br/", "div", "/div", "li", "/li", "title", "/title"};
  bool changed = false;
  out.clear();
  for (std::size_t i = 0; i < in.size();) {
    if (in[i] == '<') {
      if (auto end = tagEnd(in, i)) {
        // tagEnd has already found the tag complete, so one of these delimiters exists. A slash
        // stays in the name, which is why the list holds "br/" and "/p" as well.
        auto name = asciiLower(in.substr(i + 1, in.find_first_of(" \n\t>", i + 1) - i - 1));
        if (std::find(std::begin(blocks), std::end(blocks), name) != std::end(blocks)) out.push_back(' ');
        i = end;
        changed = true;
        continue;
      }
    } else if (in[i] == '&') {
      if (auto used = decodeEntity(in, i, out)) {
        i += used;
        changed = true;
        continue;
      }
    } else if (in[i] == '\\' && in.compare(i, 2, "\\n") == 0 && !out.empty() &&
               (out.back() == '\r' || out.back() == '\n')) {
      // "&#13;\n": a line break written twice, once escaped.
      i += 2;
      changed = true;
      continue;
    }
    out.push_back(in[i++]);
  }
  return changed;
}

}  // namespace

std::string htmlText(std::string_view text) {
  // Two passes: markup escaped once more ("&lt;p&gt;") is markup after the first.
  std::string once, twice;
  // When the first pass changes nothing a second wouldn't either. Otherwise "&lt;p&gt;x" becomes
  // "<p>x" and then "x"; markup escaped a third time stays escaped.
  if (!htmlPass(text, once)) return collapseSpace(text);
  htmlPass(once, twice);
  return collapseSpace(twice);
}

std::string givenFirst(std::string_view name) {
  auto comma = name.find(',');
  // Only a single comma marks "surname, given": "Doe, Jane" becomes "Jane Doe", while "Doe, Jane,
  // Jr." keeps its order.
  if (comma == std::string_view::npos || name.find(',', comma + 1) != std::string_view::npos)
    return collapseSpace(name);
  auto surname = trim(name.substr(0, comma));
  auto given = trim(name.substr(comma + 1));
  if (surname.empty() || given.empty()) return collapseSpace(name);
  return collapseSpace(given + " " + surname);
}

void rankInOrder(std::vector<Paper>& papers) {
  // Dividing by the count plus one keeps the last paper above 0: three papers get 1.0, 0.75 and
  // 0.5.
  for (std::size_t i = 0; i < papers.size(); ++i)
    papers[i].sourceRank = 1.0 - static_cast<double>(i) / (static_cast<double>(papers.size()) + 1.0);
}

namespace {

void bound(std::string& s, std::size_t maxBytes) {
  if (s.size() > maxBytes) s = utf8Truncate(s, maxBytes);
}

bool webAddress(const std::string& url) {
  auto lower = asciiLower(url.substr(0, 8));
  return (lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0) && url.size() <= 2048 &&
         std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
}

}  // namespace

void boundPaper(Paper& p) {
  // A source's answer is someone else's data: keep what one paper may cost in storage and on
  // every results page within reason, and hand the client only links it can open safely.
  // Repaired first, so that merging compares, and the database stores, the same text.
  for (auto* t : {&p.title, &p.abstract, &p.url, &p.arxivId, &p.pmid, &p.pmcid, &p.volume, &p.issue, &p.pages})
    *t = utf8Sanitise(*t);
  for (auto& a : p.authors) a = utf8Sanitise(a);
  for (auto* t : {&p.venue, &p.doi, &p.preprintDoi, &p.pdfUrl})
    if (*t) **t = utf8Sanitise(**t);
  bound(p.title, 2000);
  bound(p.abstract, 20000);
  if (p.authors.size() > 100) p.authors.resize(100);
  for (auto& a : p.authors) bound(a, 300);
  // Comes after the repair and the cut, so a name that either step leaves empty goes too.
  std::erase_if(p.authors, [](const std::string& a) { return a.empty(); });
  if (p.venue) {
    bound(*p.venue, 500);
    if (p.venue->empty()) p.venue.reset();
  }
  for (auto* d : {&p.doi, &p.preprintDoi})
    if (*d && (d->value().empty() || d->value().size() > 300)) d->reset();
  // Relies on the DOI check above: an empty or over-long DOI is already gone, so the fallback link
  // is built only from one that passed. Without a DOI the address becomes empty.
  if (!webAddress(p.url)) p.url = p.doi ? "https://doi.org/" + *p.doi : std::string();
  if (p.pdfUrl && !webAddress(*p.pdfUrl)) p.pdfUrl.reset();
  for (auto* s : {&p.arxivId, &p.pmid, &p.pmcid, &p.volume, &p.issue, &p.pages}) bound(*s, 100);
  if (p.citations && *p.citations < 0) p.citations.reset();
  if (p.year && (*p.year < 1000 || *p.year > 3000)) p.year.reset();
}

}  // namespace quillory

namespace quillory {

// The default for a source that doesn't override the lookup: it finds nothing, which is not an
// error.
std::vector<Paper> Source::linked(const LinkQuery&, const SourceSettings&) const { return {}; }

std::vector<Paper> Source::byDoi(const std::vector<std::string>&, const SourceSettings&) const { return {}; }

std::vector<std::vector<std::string>> batches(const std::vector<std::string>& values, std::size_t most,
                                              std::size_t budgetChars, std::size_t separatorChars) {
  std::vector<std::vector<std::string>> out;
  std::size_t used = 0;
  for (const auto& v : values) {
    // A value longer than the whole budget could fit in no batch and is left out, so the batches
    // may hold fewer values than were given.
    if (v.size() > budgetChars) continue;
    // With most 2, a budget of 10 and a separator of 1, three values of 4 characters give two
    // batches: the second value brings the first batch to 9, and the third meets the count limit.
    const bool fits = !out.empty() && out.back().size() < most && used + separatorChars + v.size() <= budgetChars;
    if (!fits) {
      out.emplace_back();
      used = v.size();
    } else {
      used += separatorChars + v.size();
    }
    out.back().push_back(v);
  }
  return out;
}

}  // namespace quillory
