// quillory-dedup: runs the service's own paper merging over a labelled set of bibliographic
// records and counts how well it found the duplicates.
//
//   quillory-dedup DIR [--groups FILE] [--explain] [--scale N] [--shuffle SEED]
//
// DIR/records_pre_merged.csv holds one record a row (ID, title, year, author as "Surname, Given
// and ...", pages, volume, number, journal; doi, abstract, booktitle and other columns when
// present). When DIR/merged_record_ids.csv holds the true groups, the pairwise and per-record
// precision, recall and F1 are printed. --groups writes the groups found in that same format;
// --explain counts the joins each match rule made and lists every wrong merge with the rules
// that joined it and every missed pair with the rule that kept it apart; --scale N also times the merge of N
// records made from copies of the set whose authors are renamed, so that copies never match;
// --shuffle SEED merges the records in a shuffled order (the pairwise figures must not move).
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "merging/grouping.hpp"
#include "merging/merge.hpp"
#include "merging/profile.hpp"
#include "merging/rules.hpp"
#include "sources/source.hpp"
#include "util/text.hpp"

using namespace quillory;

namespace {

using Row = std::vector<std::string>;

// RFC 4180: quoted fields may hold commas, doubled quotes and line breaks.
std::vector<Row> readCsv(const std::string& text) {
  std::vector<Row> rows;
  Row row;
  std::string field;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !field.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
      }
      row.clear();
      field.clear();
      any = false;
    } else {
      field.push_back(c);
      any = true;
    }
  }
  if (any || !field.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool looksLikeDoi(const std::string& s) {
  return s.size() > 8 && s.rfind("10.", 0) == 0 && s.find('/') != std::string::npos && s.find(' ') == std::string::npos;
}

std::vector<std::string> splitAuthors(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    auto pos = s.find(" and ", start);
    if (pos == std::string::npos) pos = s.size();
    auto name = trim(std::string_view(s).substr(start, pos - start));
    if (!name.empty()) out.push_back(name);
    start = pos + 5;
  }
  return out;
}

struct Record {
  std::string id;
  Paper paper;
};

std::vector<Record> readRecords(const std::string& path) {
  auto rows = readCsv(readFile(path));
  if (rows.empty()) throw std::runtime_error("no records in " + path);
  std::map<std::string, std::size_t> col;
  for (std::size_t i = 0; i < rows[0].size(); ++i) col[asciiLower(trim(rows[0][i]))] = i;
  std::vector<Record> out;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    auto get = [&](std::initializer_list<const char*> names) -> std::string {
      for (const char* n : names)
        if (auto it = col.find(n); it != col.end() && it->second < row.size()) {
          auto v = trim(utf8Sanitise(row[it->second]));
          if (!v.empty()) return v;
        }
      return {};
    };
    Record rec;
    rec.id = get({"id"});
    Paper& p = rec.paper;
    p.title = get({"title"});
    p.authors = splitAuthors(get({"author", "authors"}));
    if (auto y = get({"year"}); !y.empty() && std::isdigit(static_cast<unsigned char>(y[0])))
      p.year = std::atoi(y.c_str());
    if (auto v = get({"journal", "booktitle", "venue"}); !v.empty()) p.venue = v;
    p.volume = get({"volume"});
    p.issue = get({"number", "issue"});
    p.pages = get({"pages"});
    p.abstract = get({"abstract"});
    p.url = get({"url"});
    p.pmid = get({"pmid", "pubmedid"});
    p.pmcid = get({"pmcid"});
    p.arxivId = stripArxivVersion(get({"arxiv", "eprint", "arxivid"}));
    auto doi = get({"doi"});
    // Some exporters leave the DOI in the note field and nothing else there.
    if (doi.empty() && looksLikeDoi(get({"note"}))) doi = get({"note"});
    if (!doi.empty()) p.doi = normaliseDoi(doi);
    p.sources = {rec.id};
    out.push_back(std::move(rec));
  }
  return out;
}

std::vector<std::vector<std::string>> readGroups(const std::string& path) {
  std::vector<std::vector<std::string>> groups;
  auto rows = readCsv(readFile(path));
  for (std::size_t r = 1; r < rows.size(); ++r) {
    if (rows[r].empty()) continue;
    auto ids = splitList(rows[r][0], ';');
    if (ids.size() >= 2) groups.push_back(std::move(ids));
  }
  return groups;
}

struct Run {
  std::vector<std::vector<std::string>> groups;  // each merged paper's record ids, arrival order
  double millis = 0;
};

Run merge(const std::vector<Record>& records, int repeats) {
  std::vector<std::vector<Paper>> input(1);
  for (const auto& r : records) input[0].push_back(r.paper);
  Run run;
  MergeOutcome out;
  for (int i = 0; i < repeats; ++i) {
    auto start = std::chrono::steady_clock::now();
    out = mergePapers(input);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.millis = i == 0 ? ms : std::min(run.millis, ms);
  }
  for (const auto& p : out.papers) run.groups.push_back(p.sources);
  return run;
}

double ratio(double a, double b) { return b == 0 ? 1.0 : a / b; }
double f1(double p, double r) { return p + r == 0 ? 0.0 : 2 * p * r / (p + r); }

std::string describe(const Paper& p, const std::string& id) {
  return fmt::format("{} | {} | {} | {} | {} | v{} n{} p{} | {}", id, p.title, p.year ? std::to_string(*p.year) : "",
                     p.authors.empty() ? "" : p.authors.front() + (p.authors.size() > 1 ? " et al." : ""),
                     p.venue.value_or(""), p.volume, p.issue, p.pages, p.doi.value_or(""));
}

// Why each pair was joined or kept apart, by the name of the rule that decided.
class Explainer {
 public:
  explicit Explainer(const std::vector<Record>& records) : records_(records) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      index_[records[i].id] = i;
      profiles_.push_back(merging::makeProfile(records[i].paper));
    }
    grouping_ = merging::groupRecords(profiles_);
  }

  // Joins made and refused by each rule, and how many of those made were right.
  void printRules(const std::function<std::string(const std::string&)>& truthOf) const {
    std::map<std::string_view, std::array<int, 3>> byRule;  // made, right, refused
    for (const auto& j : grouping_.joins) {
      auto& counts = byRule[j.rule];
      if (!j.made) {
        ++counts[2];
        continue;
      }
      ++counts[0];
      if (truthOf(records_[j.a].id) == truthOf(records_[j.b].id)) ++counts[1];
    }
    fmt::print("\njoins by rule (made, of which right; refused because the group would hold two papers):\n");
    for (const auto& [rule, counts] : byRule)
      fmt::print("  {:<48} {:>5} {:>5} {:>5}\n", rule, counts[0], counts[1], counts[2]);
  }

  // The joins inside one merged paper.
  void printJoins(const std::vector<std::string>& ids) const {
    std::set<std::size_t> members;
    for (const auto& id : ids) members.insert(index_.at(id));
    for (const auto& j : grouping_.joins)
      if (j.made && members.count(j.a))
        fmt::print("    joined {} and {}: {} ({})\n", records_[j.a].id, records_[j.b].id, j.rule, j.score);
  }

  // Why two records of one paper were kept apart.
  std::string apart(const std::string& x, const std::string& y) const {
    const auto i = index_.at(x), k = index_.at(y);
    for (const auto& j : grouping_.joins)
      if (!j.made && ((j.a == i && j.b == k) || (j.a == k && j.b == i)))
        return fmt::format("{} ({}), refused: the group would hold two papers", j.rule, j.score);
    const auto& a = profiles_[i];
    const auto& b = profiles_[k];
    auto d = a.fingerprint <= b.fingerprint ? merging::decide(a, b) : merging::decide(b, a);
    if (d.score > 0) return fmt::format("{} ({}), but never compared: no blocking key in common", d.rule, d.score);
    return std::string(d.rule);
  }

 private:
  const std::vector<Record>& records_;
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<merging::Profile> profiles_;
  merging::Grouping grouping_;
};

void explainRun(const std::vector<Record>& records, const Run& run,
                const std::function<std::string(const std::string&)>& truthOf,
                const std::unordered_map<std::string, std::size_t>& foundOf) {
  const Explainer why(records);
  why.printRules(truthOf);
  std::unordered_map<std::string, const Paper*> byId;
  for (const auto& r : records) byId[r.id] = &r.paper;
  for (const auto& g : run.groups) {
    std::map<std::string, std::vector<std::string>> parts;
    for (const auto& id : g) parts[truthOf(id)].push_back(id);
    if (parts.size() < 2) continue;
    fmt::print("\nWRONG merge of {} true papers:\n", parts.size());
    for (const auto& [t, ids] : parts)
      for (const auto& id : ids) fmt::print("  [{}] {}\n", t.rfind("s:", 0) == 0 ? "-" : t, describe(*byId[id], id));
    why.printJoins(g);
  }
  std::map<std::string, std::vector<std::string>> truth;
  for (const auto& r : records) truth[truthOf(r.id)].push_back(r.id);
  for (const auto& [t, ids] : truth) {
    std::map<std::size_t, std::vector<std::string>> parts;
    for (const auto& id : ids) parts[foundOf.at(id)].push_back(id);
    if (parts.size() < 2) continue;
    fmt::print("\nMISSED: one paper found as {}:\n", parts.size());
    for (const auto& [f, part] : parts)
      for (const auto& id : part) fmt::print("  ({}) {}\n", f, describe(*byId[id], id));
    const auto& first = parts.begin()->second.front();
    for (auto it = std::next(parts.begin()); it != parts.end(); ++it)
      fmt::print("    {} and {} kept apart: {}\n", first, it->second.front(), why.apart(first, it->second.front()));
  }
}

void score(const std::vector<Record>& records, const Run& run, const std::vector<std::vector<std::string>>& truth,
           bool explain) {
  std::unordered_map<std::string, std::size_t> trueOf, foundOf;
  for (std::size_t g = 0; g < truth.size(); ++g)
    for (const auto& id : truth[g]) trueOf[id] = g;
  for (std::size_t g = 0; g < run.groups.size(); ++g)
    for (const auto& id : run.groups[g]) foundOf[id] = g;
  // A record in no true group is a paper of its own.
  auto truthOf = [&](const std::string& id) {
    auto it = trueOf.find(id);
    return it == trueOf.end() ? std::string("s:" + id) : std::to_string(it->second);
  };

  auto pairs = [](std::size_t n) { return static_cast<double>(n) * (n - 1) / 2; };
  double truePairs = 0, foundPairs = 0, both = 0;
  for (const auto& g : truth) truePairs += pairs(g.size());
  for (const auto& g : run.groups) {
    foundPairs += pairs(g.size());
    std::map<std::string, std::size_t> byTruth;
    for (const auto& id : g) ++byTruth[truthOf(id)];
    for (const auto& [t, n] : byTruth) both += pairs(n);
  }
  double pp = ratio(both, foundPairs), pr = ratio(both, truePairs);

  // Per record: the first record of each merged paper is kept, the others removed.
  std::set<std::string> kept;
  for (const auto& g : run.groups) kept.insert(g.front());
  std::map<std::string, std::vector<std::string>> trueGroups;
  for (const auto& r : records) trueGroups[truthOf(r.id)].push_back(r.id);
  double tp = 0, fp = 0, fn = 0;
  for (const auto& [t, ids] : trueGroups) {
    int keptHere = 0;
    for (const auto& id : ids) {
      if (kept.count(id)) ++keptHere;
      else ++tp;
    }
    if (keptHere == 0) ++fp;
    else fn += keptHere - 1;
  }
  double rp = ratio(tp, tp + fp), rr = ratio(tp, tp + fn);

  fmt::print("records            {}\n", records.size());
  fmt::print("true pairs         {:.0f} (in {} groups)\n", truePairs, truth.size());
  fmt::print("pairs merged       {:.0f}, of which right {:.0f}, wrong {:.0f}, missed {:.0f}\n", foundPairs, both,
             foundPairs - both, truePairs - both);
  fmt::print("pairwise           precision {:.4f}  recall {:.4f}  F1 {:.4f}\n", pp, pr, f1(pp, pr));
  fmt::print("per record         precision {:.4f}  recall {:.4f}  F1 {:.4f}  (TP {:.0f}, FP {:.0f}, FN {:.0f})\n", rp,
             rr, f1(rp, rr), tp, fp, fn);

  if (explain) explainRun(records, run, truthOf, foundOf);
}

// Copies of the set whose every name carries a suffix of its own (and whose volumes carry a
// prefix), so that no copy matches another while each keeps its own duplicates: the merge sees
// `n` records shaped like real ones, with every title `n / set size` times over.
std::vector<Record> scaled(const std::vector<Record>& base, std::size_t n) {
  std::vector<Record> out;
  for (std::size_t copy = 0; out.size() < n; ++copy) {
    // Tags of two copies differ in three letters at least, more than a typo.
    std::string tag;
    for (std::size_t c = copy, digit = 0; digit < 3; c /= 26, ++digit)
      tag += std::string(3, static_cast<char>('a' + c % 26));
    for (const auto& r : base) {
      if (out.size() >= n) break;
      Record c = r;
      c.id = fmt::format("{}#{}", r.id, copy);
      c.paper.sources = {c.id};
      for (auto& a : c.paper.authors) {
        // Every name word gets the tag, so that no word of one copy's name is in another's;
        // words that make a study group an author stay, so that it still reads as one.
        static const std::set<std::string> groupWords = {"group",     "study",         "trial",         "consortium",
                                                         "committee", "investigators", "collaboration", "network",
                                                         "society",   "team"};
        std::string renamed, word;
        for (char ch : a + " ") {
          if (std::isalpha(static_cast<unsigned char>(ch)) || static_cast<unsigned char>(ch) >= 0x80) {
            word.push_back(ch);
            continue;
          }
          renamed += word;
          if (word.size() >= 2 && !groupWords.count(asciiLower(word))) renamed += tag;
          renamed.push_back(ch);
          word.clear();
        }
        renamed.pop_back();
        a = renamed;
      }
      if (c.paper.authors.empty()) c.paper.authors = {"Anonymous" + tag};
      // Records with a study group for author differ in nothing else: their volumes do.
      if (!c.paper.volume.empty() && std::isdigit(static_cast<unsigned char>(c.paper.volume[0])))
        c.paper.volume = std::to_string(copy + 1) + "0" + c.paper.volume;
      if (c.paper.doi) *c.paper.doi += "/" + tag;
      out.push_back(std::move(c));
    }
  }
  return out;
}

void writeGroups(const std::string& path, const Run& run) {
  std::vector<std::vector<std::string>> groups;
  for (auto g : run.groups)
    if (g.size() >= 2) {
      std::sort(g.begin(), g.end());
      groups.push_back(std::move(g));
    }
  std::sort(groups.begin(), groups.end());
  std::ofstream out(path, std::ios::binary);
  out << "merged_ids\n";
  for (const auto& g : groups) {
    std::string line;
    for (const auto& id : g) line += (line.empty() ? "" : ";") + id;
    out << '"' << line << "\"\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, groupsFile;
  bool explain = false;
  std::size_t scale = 0;
  std::optional<unsigned> shuffleSeed;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--groups" && i + 1 < argc) groupsFile = argv[++i];
    else if (a == "--explain") explain = true;
    else if (a == "--scale" && i + 1 < argc) scale = static_cast<std::size_t>(std::stoul(argv[++i]));
    else if (a == "--shuffle" && i + 1 < argc) shuffleSeed = static_cast<unsigned>(std::stoul(argv[++i]));
    else if (dir.empty() && a.rfind("--", 0) != 0) dir = a;
    else {
      fmt::print(stderr, "usage: quillory-dedup DIR [--groups FILE] [--explain] [--scale N] [--shuffle SEED]\n");
      return 2;
    }
  }
  if (dir.empty()) {
    fmt::print(stderr, "usage: quillory-dedup DIR [--groups FILE] [--explain] [--scale N] [--shuffle SEED]\n");
    return 2;
  }
  try {
    auto records = readRecords(dir + "/records_pre_merged.csv");
    if (shuffleSeed) {
      std::mt19937 random(*shuffleSeed);
      std::shuffle(records.begin(), records.end(), random);
    }
    auto run = merge(records, 3);
    if (!groupsFile.empty()) writeGroups(groupsFile, run);
    auto set = dir;
    while (!set.empty() && set.back() == '/') set.pop_back();
    fmt::print("== {}\n", set.substr(set.rfind('/') == std::string::npos ? 0 : set.rfind('/') + 1));
    if (auto truth = readGroups(dir + "/merged_record_ids.csv"); !readFile(dir + "/merged_record_ids.csv").empty())
      score(records, run, truth, explain);
    else fmt::print("records            {}\nmerged papers      {}\n", records.size(), run.groups.size());
    fmt::print("merge time         {:.1f} ms (best of 3)\n", run.millis);
    if (scale > 0) {
      auto big = scaled(records, scale);
      auto bigRun = merge(big, 3);
      fmt::print("\n== {} copied to {} records\n",
                 set.substr(set.rfind('/') == std::string::npos ? 0 : set.rfind('/') + 1), big.size());
      std::vector<std::vector<std::string>> bigTruth;
      const std::size_t copies = (big.size() + records.size() - 1) / records.size();
      std::set<std::string> present;
      for (const auto& r : big) present.insert(r.id);
      for (std::size_t c = 0; c < copies; ++c)
        for (const auto& g : readGroups(dir + "/merged_record_ids.csv")) {
          std::vector<std::string> ids;
          for (const auto& id : g)
            if (present.count(fmt::format("{}#{}", id, c))) ids.push_back(fmt::format("{}#{}", id, c));
          if (ids.size() >= 2) bigTruth.push_back(std::move(ids));
        }
      score(big, bigRun, bigTruth, explain);
      fmt::print("merge time         {:.1f} ms (best of 3)\n", bigRun.millis);
    }
  } catch (const std::exception& e) {
    fmt::print(stderr, "quillory-dedup: {}\n", e.what());
    return 1;
  }
  return 0;
}
