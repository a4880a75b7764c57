/*
 * Writes a search's papers as CSV, JSON, BibTeX and RIS text, and packs those four with a manifest
 * and a PRISMA drawing into one zip held in memory. Each writer takes the papers in the order
 * given and returns a whole document as a string, passing source text through its format's own
 * escaping helper. One table ties a format's name, file name and media type to its writer, and the
 * archive loops over that table, so a single download and the archived file come from the same
 * code. Nothing here touches the database or the disk.
 */
#include "archive/archive.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "archive/prisma_svg.hpp"
#include "records.hpp"
#include "util/fold.hpp"
#include "util/text.hpp"

namespace quillory {

namespace {

// A spreadsheet runs a cell that begins like a formula ("=HYPERLINK(...)" in a title from a
// source); a leading apostrophe makes it text.
std::string csvField(const std::string& raw) {
  const bool formula = !raw.empty() && std::string_view("=+-@\t\r").find(raw.front()) != std::string_view::npos;
  const std::string v = formula ? "'" + raw : raw;
  // The apostrophe goes in before this test, so quoting works on the final text: =SUM(A1,"x")
  // becomes '=SUM(A1,"x") and then "'=SUM(A1,""x"")". A value without comma, quote or line break
  // is returned bare.
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string out = "\"";
  for (char c : v) {
    if (c == '"') out += "\"\"";
    else out.push_back(c);
  }
  return out + "\"";
}

// Makes a value fit between the braces of a BibTeX field: "R&D {x}" becomes "R\&D  x ". Apply it
// once per value, since a second pass would turn the backslashes it added into spaces.
std::string bibValue(const std::string& v) {
  std::string out;
  for (char c : v) {
    switch (c) {
      case '{':
      case '}':
      case '\\': out += ' '; break;  // braces would unbalance the field
      case '&':
      case '%':
      case '$':
      case '#':
      case '_':
        out += '\\';
        out.push_back(c);
        break;
      case '\n':
      case '\r':
      case '\t': out += ' '; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// A RIS record is read line by line, so a line break inside a value would end it and let the rest
// pass for a tag. Each break character becomes one space, "\r\n" therefore two.
std::string risValue(const std::string& v) {
  std::string out;
  for (char c : v) out.push_back(c == '\n' || c == '\r' ? ' ' : c);
  return out;
}

std::string opt(const std::optional<std::string>& v) { return v.value_or(""); }

// First and last page of "S417-S429", "1297-1306" or "e1002" (no last page); BibTeX wants the
// range as "first--last", RIS in two tags.
std::pair<std::string, std::string> pageRange(const std::string& pages) {
  static const std::string enDash = "\xE2\x80\x93";
  // npos is the largest value, so min picks whichever dash comes first and gives npos only when
  // there is neither.
  auto dash = std::min(pages.find('-'), pages.find(enDash));
  if (dash == std::string::npos) return {trim(pages), ""};
  auto rest = dash;
  // Skips the whole run of dashes and spaces, so "12 -- 15" gives 12 and 15. An en dash is three
  // bytes in UTF-8 and must be stepped over whole: in "1297–1306" the dash is at 4 and the last
  // page starts at 7. "12-" yields an empty last page, and "-12" an empty first one, for which the
  // callers write no pages at all.
  while (rest < pages.size() &&
         (pages[rest] == '-' || pages[rest] == ' ' || pages.compare(rest, enDash.size(), enDash) == 0))
    rest += pages[rest] == '-' || pages[rest] == ' ' ? 1 : enDash.size();
  return {trim(pages.substr(0, dash)), trim(pages.substr(rest))};
}

template <typename T>
std::string num(const std::optional<T>& v) {
  // An absent number becomes empty text, not 0, so that "unknown" and "zero citations" stay apart
  // in the CSV.
  return v ? std::to_string(*v) : "";
}

// "Screening: exclude (wrong population)", as the notes of BibTeX and RIS carry a decision.
std::string screeningNote(const Screening& s) {
  return "Screening: " + s.decision + (s.reason ? " (" + *s.reason + ")" : "");
}

}  // namespace

std::string toJson(const SearchRow& search, const std::vector<StoredPaper>& papers) {
  Json list = Json::array();
  for (const auto& sp : papers) list.push_back(paperJson(sp));
  Json doc{{"search", searchJson(search)}, {"papers", std::move(list)}};
  // Text that is not valid UTF-8 gets replacement characters; with the library's default handler,
  // dump would throw and one bad title would cost the whole export.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string toCsv(const std::vector<StoredPaper>& papers) {
  // The 24 column names, the placeholders of the row format below and its arguments must stay in
  // the same order; a new column needs all three. Rows end in CRLF like the header.
  std::string out =
      "rank,title,authors,year,citations,source,venue,volume,issue,pages,doi,preprint_doi,url,pdf_url,relevance_score,"
      "quality_score,abstract,id,openalex_id,pmid,arxiv_id,s2_id,decision,decision_reason\r\n";
  for (const auto& sp : papers) {
    const auto& p = sp.paper;
    const std::string decision = sp.screening ? sp.screening->decision : "";
    const std::string reason = sp.screening ? opt(sp.screening->reason) : "";
    out += fmt::format("{},{},{},{},{},{},{},{},{},{},{},{},{},{},{:.3f},{:.3f},{},{},{},{},{},{},{},{}\r\n", sp.rank,
                       csvField(p.title), csvField(fmt::format("{}", fmt::join(p.authors, "; "))), num(p.year),
                       num(p.citations), csvField(fmt::format("{}", fmt::join(p.sources, ", "))),
                       csvField(opt(p.venue)), csvField(p.volume), csvField(p.issue), csvField(p.pages),
                       csvField(opt(p.doi)), csvField(opt(p.preprintDoi)), csvField(p.url), csvField(opt(p.pdfUrl)),
                       p.relevance, p.quality, csvField(p.abstract), sp.id, csvField(p.openalexId), csvField(p.pmid),
                       csvField(p.arxivId), csvField(p.s2Id), decision, csvField(reason));
  }
  return out;
}

std::string toBibtex(const std::vector<StoredPaper>& papers) {
  std::string out;
  for (const auto& sp : papers) {
    const auto& p = sp.paper;
    std::string surname;
    if (!p.authors.empty()) {
      // The citation key starts with the last word of the first author's folded name, cut down to
      // a-z and 0-9 so that nothing in it can be read as BibTeX syntax. A name with no such
      // character left falls back to "paper".
      auto folded = foldForMatch(p.authors.front());
      auto sp2 = folded.rfind(' ');
      for (char c : sp2 == std::string::npos ? folded : folded.substr(sp2 + 1))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) surname.push_back(c);
    }
    if (surname.empty()) surname = "paper";
    // "garcia", 2020 and rank 3 give garcia2020_3, or garcia_3 without a year. The rank keeps
    // apart papers that share surname and year.
    std::string key = fmt::format("{}{}_{}", surname, num(p.year), sp.rank);
    bool article = p.venue.has_value();
    // fmt writes a doubled brace as a literal one, so this line gives "@article{garcia2020_3,".
    out += fmt::format("@{}{{{},\n", article ? "article" : "misc", key);
    out += fmt::format("  title = {{{}}},\n", bibValue(p.title));
    if (!p.authors.empty()) {
      std::vector<std::string> names;
      // Names are escaped one by one and then joined with " and ", the word by which BibTeX
      // separates authors.
      for (const auto& a : p.authors) names.push_back(bibValue(a));
      out += fmt::format("  author = {{{}}},\n", fmt::join(names, " and "));
    }
    if (p.year) out += fmt::format("  year = {{{}}},\n", *p.year);
    if (p.venue) out += fmt::format("  journal = {{{}}},\n", bibValue(*p.venue));
    if (!p.volume.empty()) out += fmt::format("  volume = {{{}}},\n", bibValue(p.volume));
    if (!p.issue.empty()) out += fmt::format("  number = {{{}}},\n", bibValue(p.issue));
    if (auto [first, last] = pageRange(p.pages); !first.empty())
      out += fmt::format("  pages = {{{}}},\n", bibValue(last.empty() ? first : first + "--" + last));
    if (p.doi) out += fmt::format("  doi = {{{}}},\n", bibValue(*p.doi));
    if (!p.url.empty()) out += fmt::format("  url = {{{}}},\n", bibValue(p.url));
    if (!p.arxivId.empty())
      out += fmt::format("  eprint = {{{}}},\n  archiveprefix = {{arXiv}},\n", bibValue(p.arxivId));
    // All remarks share one note field, as an entry should not repeat a field. They are collected
    // raw and escaped together once joined.
    std::vector<std::string> notes;
    if (p.citations) notes.push_back(fmt::format("Cited by {}", *p.citations));
    if (p.preprintDoi) notes.push_back("Preprint: https://doi.org/" + *p.preprintDoi);
    if (sp.screening) notes.push_back(screeningNote(*sp.screening));
    if (!notes.empty()) out += fmt::format("  note = {{{}}},\n", bibValue(fmt::format("{}", fmt::join(notes, ". "))));
    if (!p.abstract.empty()) out += fmt::format("  abstract = {{{}}},\n", bibValue(p.abstract));
    out += "}\n\n";
  }
  return out;
}

std::string toRis(const std::vector<StoredPaper>& papers) {
  std::string out;
  for (const auto& sp : papers) {
    const auto& p = sp.paper;
    // TY has to open a record and ER to close it; the tags between may repeat, which is why each
    // author has an AU line and each remark its own N1.
    out += p.venue ? "TY  - JOUR\r\n" : "TY  - GEN\r\n";
    out += "TI  - " + risValue(p.title) + "\r\n";
    for (const auto& a : p.authors) out += "AU  - " + risValue(a) + "\r\n";
    if (p.year) out += fmt::format("PY  - {}\r\n", *p.year);
    if (p.venue) out += "JO  - " + risValue(*p.venue) + "\r\n";
    if (!p.volume.empty()) out += "VL  - " + risValue(p.volume) + "\r\n";
    if (!p.issue.empty()) out += "IS  - " + risValue(p.issue) + "\r\n";
    if (auto [first, last] = pageRange(p.pages); !first.empty()) {
      out += "SP  - " + risValue(first) + "\r\n";
      if (!last.empty()) out += "EP  - " + risValue(last) + "\r\n";
    }
    if (p.doi) out += "DO  - " + risValue(*p.doi) + "\r\n";
    if (!p.url.empty()) out += "UR  - " + risValue(p.url) + "\r\n";
    if (p.pdfUrl) out += "L1  - " + risValue(*p.pdfUrl) + "\r\n";
    if (!p.abstract.empty()) out += "AB  - " + risValue(p.abstract) + "\r\n";
    if (p.citations) out += fmt::format("N1  - Cited by {}\r\n", *p.citations);
    if (p.preprintDoi) out += "N1  - Preprint: https://doi.org/" + risValue(*p.preprintDoi) + "\r\n";
    if (sp.screening) out += "N1  - " + risValue(screeningNote(*sp.screening)) + "\r\n";
    out += "DB  - " + risValue(fmt::format("{}", fmt::join(p.sources, ", "))) + "\r\n";
    out += "ER  - \r\n\r\n";
  }
  return out;
}

namespace {

std::string manifest(const SearchRow& s, const std::vector<StoredPaper>& papers, const std::string& createdAt,
                     const std::string& only) {
  // Pads the label to 21 columns; the longest, "Duplicates removed:", has 19, so at least two
  // spaces stand before the value.
  auto line = [](const char* label, const std::string& value) { return fmt::format("{:<21}{}\n", label, value); };
  std::string out = "Quillory search results\n\n";
  out += line("Query:", s.query);
  if (s.context) out += line("Context:", *s.context);
  if (s.researcherNames) out += line("Researchers:", *s.researcherNames);
  out += line("Years:", fmt::format("{} - {}", s.yearStart ? std::to_string(*s.yearStart) : "?",
                                    s.yearEnd ? std::to_string(*s.yearEnd) : "?"));
  out += line("Results asked for:", std::to_string(s.numResults));
  if (s.authorFilter) out += line("Author filter:", *s.authorFilter);
  if (s.minCitations) out += line("Min citations:", std::to_string(*s.minCitations));
  if (s.excludeKeywords) out += line("Excluded keywords:", *s.excludeKeywords);
  out += line("Searched at:", s.createdAt);
  out += line("Completed at:", s.completedAt.value_or(""));
  out += line("Archive made at:", createdAt);
  out += line("Sources:", s.sourcesUsed.value_or(""));
  out += line("Papers found:", std::to_string(s.totalFound));
  out += line("Duplicates removed:", std::to_string(s.duplicatesRemoved));
  out += line("Papers kept:", std::to_string(s.totalResults));
  // Here papers holds just the chosen ones, while the "Papers kept" line above still gives the
  // search's own total.
  if (!only.empty()) out += line("Papers chosen:", fmt::format("{} with the decision {}", papers.size(), only));
  // Written by hand: it must follow the file names in paperFormats() and the drawing that
  // buildArchive adds.
  out += "\nFiles: papers.csv, papers.json, papers.bib, papers.ris, prisma.svg\n";
  return out;
}

// zip_source_free gives up one reference and frees the source with the last. After zip_source_keep
// in buildArchive there are two: the archive drops one when closed or discarded, this deleter the
// other.
struct ZipSourceDeleter {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

}  // namespace

// Built on the first call and constant from then on, so pointers into it stay valid while the
// program runs. The lambdas give all writers one signature; only JSON uses the search itself. An
// entry added here also goes into the archives.
const std::vector<PaperFormat>& paperFormats() {
  using Papers = std::vector<StoredPaper>;
  static const std::vector<PaperFormat> formats = {
      {"csv", "papers.csv", "text/csv; charset=utf-8", [](const SearchRow&, const Papers& p) { return toCsv(p); }},
      {"json", "papers.json", "application/json; charset=utf-8",
       [](const SearchRow& s, const Papers& p) { return toJson(s, p); }},
      {"bibtex", "papers.bib", "application/x-bibtex; charset=utf-8",
       [](const SearchRow&, const Papers& p) { return toBibtex(p); }},
      {"ris", "papers.ris", "application/x-research-info-systems; charset=utf-8",
       [](const SearchRow&, const Papers& p) { return toRis(p); }},
  };
  return formats;
}

// Matches the exact name, in lower case: "bibtex" is found, "bib" is not. Null means an unknown
// format, so callers must test for it.
const PaperFormat* paperFormat(std::string_view name) {
  for (const auto& f : paperFormats())
    if (f.name == name) return &f;
  return nullptr;
}

std::string buildArchive(const SearchRow& search, const std::vector<StoredPaper>& papers, const std::string& createdAt,
                         const PrismaCounts& prisma, const std::string& only) {
  // Must be complete before the first zip_source_buffer call and outlive zip_close: libzip keeps
  // pointers to these strings and reads them only on closing. Growing the vector in between could
  // move them.
  std::vector<std::pair<std::string, std::string>> files = {
      {"manifest.txt", manifest(search, papers, createdAt, only)}};
  for (const auto& f : paperFormats()) files.emplace_back(f.fileName, f.write(search, papers));
  files.emplace_back("prisma.svg", prismaSvg(prisma));

  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, ZipSourceDeleter> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!buffer) throw std::runtime_error("zip: cannot create buffer");
  zip_t* za = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
  if (!za) throw std::runtime_error(std::string("zip: ") + zip_error_strerror(&error));
  zip_source_keep(buffer.get());  // the archive would free it on close; we still read from it
  for (const auto& [name, content] : files) {
    zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
    // Once zip_file_add succeeds the archive owns src; when it fails, src is still ours and has to
    // be freed before the archive is discarded.
    if (!src || zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
      if (src) zip_source_free(src);
      zip_discard(za);
      throw std::runtime_error("zip: cannot add " + name);
    }
  }
  // The entries are compressed and written into the buffer here. A failed close leaves the archive
  // open, hence the discard.
  if (zip_close(za) < 0) {
    zip_discard(za);
    throw std::runtime_error("zip: cannot write archive");
  }
  zip_source_t* out = buffer.get();
  if (zip_source_open(out) < 0) throw std::runtime_error("zip: cannot read archive back");
  std::string bytes;
  char chunk[65536];
  // Each read reports how many bytes it filled, and only those are appended: 150000 bytes come as
  // 65536, 65536 and 18928. The explicit length also matters because zip data contains zero bytes.
  zip_int64_t n;
  while ((n = zip_source_read(out, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
  zip_source_close(out);
  return bytes;
}

}  // namespace quillory
