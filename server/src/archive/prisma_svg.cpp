/*
 * Lays out a search's counts as rows of two boxes, what stays in the flow on the left and what
 * leaves it on the right, and writes them as SVG text. All boxes are placed before anything is
 * written, because the header needs the final width and height. Lines are built from raw names and
 * reasons and escaped once, in draw. Box heights follow the number of lines, while widths and
 * columns are fixed.
 */
#include "archive/prisma_svg.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "util/text.hpp"

namespace quillory {

namespace {

constexpr int kBoxWidth = 380;
constexpr int kLine = 20;
constexpr int kPad = 14;
constexpr int kGap = 50;  // between rows, room for the arrows
// The columns start at 20, 460 and 900: each is a box of 380 and a gap of 60 further right.
constexpr int kLeft = 20, kRight = kLeft + kBoxWidth + 60, kThird = kRight + kBoxWidth + 60;
// Reasons listed one by one in the exclusion box; the rest are summed up in one line.
constexpr std::size_t kListedReasons = 12;

// Names and reasons come from sources and users: every character XML gives a meaning is
// escaped, characters XML 1.0 forbids are dropped, and long texts are cut to fit a box.
std::string xmlText(const std::string& raw) {
  // Cutting comes before escaping, so an entity such as &amp; is never cut in half.
  std::string cut = utf8Truncate(utf8Sanitise(raw), 120);
  std::string out;
  for (char c : cut) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control characters, tabs and line breaks among them, become spaces. Without the cast,
        // the bytes of multi-byte UTF-8 characters would be negative where char is signed and be
        // lost as well.
        if (static_cast<unsigned char>(c) >= 0x20) out.push_back(c);
        else out.push_back(' ');
    }
  }
  return out;
}

struct Box {
  int x = 0, y = 0, height = 0;
  std::vector<std::string> lines;  // the first in bold
};

Box box(int x, int y, std::vector<std::string> lines) {
  Box b{x, y, 0, std::move(lines)};
  // Three lines give 14 * 2 + 20 * 3 = 88.
  b.height = kPad * 2 + kLine * static_cast<int>(b.lines.size());
  return b;
}

void draw(std::string& out, const Box& b) {
  fmt::format_to(std::back_inserter(out),
                 "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"4\" fill=\"#ffffff\" stroke=\"#333333\"/>\n",
                 b.x, b.y, kBoxWidth, b.height);
  // SVG places text by its baseline, hence the extra 15: in a box at y 60 the first line stands at
  // 89 and the second at 109. Lines are not wrapped.
  for (std::size_t i = 0; i < b.lines.size(); ++i)
    fmt::format_to(std::back_inserter(out), "<text x=\"{}\" y=\"{}\"{}>{}</text>\n", b.x + kPad,
                   b.y + kPad + 15 + kLine * static_cast<int>(i), i == 0 ? " font-weight=\"bold\"" : "",
                   xmlText(b.lines[i]));
}

// The arrow head is the marker with the id "arrow", which prismaSvg defines in the same document;
// the two must keep the same id.
void arrow(std::string& out, int x1, int y1, int x2, int y2) {
  fmt::format_to(std::back_inserter(out),
                 "<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" stroke=\"#333333\" stroke-width=\"1.5\" "
                 "marker-end=\"url(#arrow)\"/>\n",
                 x1, y1, x2, y2);
}

std::string n(long long v) { return fmt::format("(n = {})", v); }

std::vector<std::string> exclusionLines(const PrismaCounts& c) {
  std::vector<std::string> lines{"Records excluded " + n(c.excluded)};
  for (std::size_t i = 0; i < c.exclusionReasons.size() && i < kListedReasons; ++i)
    lines.push_back(c.exclusionReasons[i].first + " " + n(c.exclusionReasons[i].second));
  // With 15 reasons, 12 get a line and the last line reads "3 other reasons" with their sum; with
  // exactly 12 there is no such line. The box thus has at most 14 lines.
  if (c.exclusionReasons.size() > kListedReasons) {
    long long rest = 0;
    for (std::size_t i = kListedReasons; i < c.exclusionReasons.size(); ++i) rest += c.exclusionReasons[i].second;
    lines.push_back(fmt::format("{} other reasons {}", c.exclusionReasons.size() - kListedReasons, n(rest)));
  }
  return lines;
}

}  // namespace

std::string prismaSvg(const PrismaCounts& c) {
  std::vector<std::string> identified{"Records identified from databases " + n(c.identified)};
  // Each source adds a line, so this box, and with it the first row, grows with their number.
  for (const auto& [source, count] : c.perSource) identified.push_back(source + " " + n(count));
  // Each row: the main box on the left, what leaves the flow there on the right.
  std::vector<std::pair<Box, Box>> rows;
  // Leaves room above the first row for the heading, which is drawn at y 35.
  int y = 60;
  auto addRow = [&](std::vector<std::string> left, std::vector<std::string> right) {
    Box l = box(kLeft, y, std::move(left)), r = box(kRight, y, std::move(right));
    // Both boxes take the taller height, which keeps the arrow between them level and lets one
    // step of y clear both.
    l.height = r.height = std::max(l.height, r.height);
    rows.emplace_back(l, r);
    // A first row 88 high puts the next one at 60 + 88 + 50 = 198.
    y += l.height + kGap;
  };
  addRow(identified, {"Records removed before screening", "Duplicate records removed " + n(c.duplicatesRemoved),
                      "Records removed for other reasons " + n(c.removedOther)});
  // Undecided records count as screened here and leave the flow on the right: 30 decided and 10
  // waiting show 40, then 30 in the next row.
  addRow({"Records screened " + n(c.screened + c.undecided), "With a decision " + n(c.screened)},
         {"Records awaiting a decision " + n(c.undecided)});
  addRow({"Records assessed " + n(c.screened)}, exclusionLines(c));
  addRow({"Records included " + n(c.included)}, {"Records marked maybe " + n(c.maybe)});
  std::optional<Box> citations;
  // Stands level with the first row and does not move y. Its three lines always fit beside that
  // row, whose right box has three lines too.
  if (c.citationSearching)
    citations = box(kThird, rows[0].first.y,
                    {"Records identified from citation searching " + n(c.citationSearching->identified),
                     "Kept through its snowballs " + n(c.citationSearching->kept),
                     "Snowballs " + n(c.citationSearching->snowballs)});
  // 860 without the third column, 1300 with it. The height is y itself, which already includes the
  // gap after the last row as a bottom margin.
  const int width = (citations ? kThird : kRight) + kBoxWidth + 20;
  std::string out = fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\" "
      "font-family=\"Helvetica, Arial, sans-serif\" font-size=\"14\">\n"
      "<title>PRISMA 2020 flow diagram</title>\n"
      "<defs><marker id=\"arrow\" markerWidth=\"10\" markerHeight=\"8\" refX=\"9\" refY=\"4\" orient=\"auto\">"
      "<path d=\"M0,0 L10,4 L0,8 Z\" fill=\"#333333\"/></marker></defs>\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
      "<text x=\"{2}\" y=\"35\" font-size=\"18\" font-weight=\"bold\">Identification, screening and inclusion</text>\n",
      width, y, kLeft);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& [left, right] = rows[i];
    draw(out, left);
    draw(out, right);
    // Stops 2 short of the right box, so that the arrow head does not run into its border.
    arrow(out, left.x + kBoxWidth, left.y + left.height / 2, right.x - 2, right.y + right.height / 2);
    if (i + 1 < rows.size())
      arrow(out, left.x + kBoxWidth / 2, left.y + left.height, left.x + kBoxWidth / 2, rows[i + 1].first.y - 2);
  }
  // Citation searching stands beside the databases: its records are screened in the snowballs'
  // own searches, so no arrow joins it to this search's flow.
  if (citations) draw(out, *citations);
  out += "</svg>\n";
  return out;
}

}  // namespace quillory
