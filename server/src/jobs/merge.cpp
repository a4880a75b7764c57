#include "jobs/merge.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "sources/source.hpp"
#include "util/text.hpp"

namespace quillory {

namespace {

std::string surname(const std::string& name) {
  auto folded = foldForMatch(name);
  // "Piwowar, Heather" names the surname first.
  if (name.find(',') != std::string::npos) return foldForMatch(name.substr(0, name.find(',')));
  auto sp = folded.rfind(' ');
  return sp == std::string::npos ? folded : folded.substr(sp + 1);
}

std::vector<std::string> keysOf(const Paper& p) {
  std::vector<std::string> keys;
  if (p.doi && !p.doi->empty()) keys.push_back("doi:" + normaliseDoi(*p.doi));
  if (!p.arxivId.empty()) keys.push_back("arxiv:" + asciiLower(stripArxivVersion(p.arxivId)));
  if (!p.pmid.empty()) keys.push_back("pmid:" + p.pmid);
  auto title = foldForMatch(p.title);
  if (!title.empty())
    keys.push_back("title:" + title + "|" + (p.year ? std::to_string(*p.year) : "") + "|" +
                   (p.authors.empty() ? "" : surname(p.authors.front())));
  return keys;
}

void absorb(Paper& into, const Paper& from) {
  for (const auto& s : from.sources)
    if (std::find(into.sources.begin(), into.sources.end(), s) == into.sources.end()) into.sources.push_back(s);
  if (!into.doi && from.doi) into.doi = from.doi;
  if (into.arxivId.empty()) into.arxivId = from.arxivId;
  if (into.pmid.empty()) into.pmid = from.pmid;
  if (!into.year && from.year) into.year = from.year;
  if (from.citations && (!into.citations || *from.citations > *into.citations)) into.citations = from.citations;
  if (into.abstract.size() < from.abstract.size()) into.abstract = from.abstract;
  if (into.authors.size() < from.authors.size()) into.authors = from.authors;
  if (!into.venue && from.venue) into.venue = from.venue;
  if (!into.pdfUrl && from.pdfUrl) into.pdfUrl = from.pdfUrl;
  if (into.url.empty()) into.url = from.url;
  into.sourceRank = std::max(into.sourceRank, from.sourceRank);
}

bool containsFolded(const std::string& haystackFolded, const std::string& needle) {
  auto n = foldForMatch(needle);
  if (n.empty()) return false;
  return (" " + haystackFolded + " ").find(" " + n + " ") != std::string::npos;
}

std::vector<std::string> terms(const std::string& text) {
  static const std::set<std::string> stop = {"a", "an", "and", "the", "of", "in", "on", "for", "to", "with", "or", "by", "is"};
  std::vector<std::string> out;
  for (const auto& w : splitList(foldForMatch(text), ' '))
    if (!stop.count(w) && std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
  return out;
}

double fraction(const std::vector<std::string>& words, const std::string& folded) {
  if (words.empty()) return 0.0;
  int hit = 0;
  for (const auto& w : words)
    if ((" " + folded + " ").find(" " + w + " ") != std::string::npos) ++hit;
  return static_cast<double>(hit) / words.size();
}

double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

}  // namespace

MergeOutcome mergePapers(const std::vector<std::vector<Paper>>& perSource) {
  MergeOutcome out;
  std::unordered_map<std::string, std::size_t> byKey;
  for (const auto& list : perSource) {
    for (const auto& paper : list) {
      ++out.totalFound;
      auto keys = keysOf(paper);
      std::optional<std::size_t> match;
      for (const auto& k : keys)
        if (auto it = byKey.find(k); it != byKey.end()) {
          match = it->second;
          break;
        }
      if (match) {
        absorb(out.papers[*match], paper);
        ++out.duplicatesRemoved;
        for (const auto& k : keysOf(out.papers[*match])) byKey.emplace(k, *match);
      } else {
        out.papers.push_back(paper);
        for (const auto& k : keys) byKey.emplace(k, out.papers.size() - 1);
      }
    }
  }
  return out;
}

std::vector<Paper> filterAndRank(std::vector<Paper> papers, const SearchFilters& f) {
  std::vector<std::string> excluded;
  for (const auto& k : f.excludeKeywords)
    if (!foldForMatch(k).empty()) excluded.push_back(k);
  auto queryTerms = terms(f.query);
  auto contextTerms = terms(f.context);

  std::vector<Paper> kept;
  for (auto& p : papers) {
    if ((f.yearStart || f.yearEnd) && !p.year) continue;
    if (f.yearStart && *p.year < *f.yearStart) continue;
    if (f.yearEnd && *p.year > *f.yearEnd) continue;
    if (f.minCitations && p.citations.value_or(0) < *f.minCitations) continue;
    std::string authorsFolded;
    for (const auto& a : p.authors) authorsFolded += foldForMatch(a) + " ";
    if (f.author && !containsFolded(authorsFolded, *f.author)) continue;
    auto titleFolded = foldForMatch(p.title);
    auto abstractFolded = foldForMatch(p.abstract);
    bool drop = false;
    for (const auto& k : excluded)
      if (containsFolded(titleFolded, k) || containsFolded(abstractFolded, k)) drop = true;
    if (drop) continue;

    double score = 0.5 * fraction(queryTerms, titleFolded) + 0.25 * fraction(queryTerms, abstractFolded) +
                   0.15 * p.sourceRank + 0.05 * fraction(contextTerms, titleFolded + " " + abstractFolded);
    for (const auto& name : f.researcherNames)
      if (containsFolded(authorsFolded, name)) score += 0.05;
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
