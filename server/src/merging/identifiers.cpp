/*
 * Brings each identifier of a record to one spelling, so that everything after that is plain
 * string equality. identifiersOf sorts DOIs into preprint and published lists as it reads them;
 * groups grow by adding such lists together, and two sets clash when both hold values of a kind
 * but share none. The preprint test works on the raw record instead and normalises the DOI itself.
 */
#include "merging/identifiers.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_set>

#include "sources/source.hpp"
#include "util/fold.hpp"
#include "util/text.hpp"

namespace quillory::merging {

namespace {

std::string arxivFromDoi(std::string_view doi) {
  constexpr std::string_view prefix = "10.48550/arxiv.";
  return doi.rfind(prefix, 0) == 0 ? stripArxivVersion(doi.substr(prefix.size())) : std::string();
}

bool preprintVenueWords(const std::vector<std::string>& words) {
  static const auto servers =
      wordSet("arxiv biorxiv medrxiv ssrn chemrxiv psyarxiv socarxiv techrxiv preprints researchsquare authorea");
  // Joining the words catches names written apart: "Research Square" gives "researchsquare".
  auto compact = joinWords(words, "");
  if (servers.count(compact)) return true;
  // A server's name among at most three words still counts, as in "SSRN Electronic Journal"; a
  // longer venue that merely mentions one does not.
  return std::any_of(words.begin(), words.end(), [](const std::string& w) { return servers.count(w) > 0; }) &&
         words.size() <= 3;
}

std::string normalisePmcid(const std::string& s) {
  auto d = digitsOf(s);
  return d.empty() ? std::string() : "PMC" + d;
}

std::vector<std::string> one(const std::string& s) { return s.empty() ? std::vector<std::string>{} : std::vector{s}; }

}  // namespace

Identifiers identifiersOf(const Paper& p) {
  Identifiers ids;
  std::string arxiv;
  auto addDoi = [&](const std::optional<std::string>& raw) {
    if (!raw || trim(*raw).empty()) return;
    auto d = normaliseDoi(*raw);
    // The id inside an arXiv DOI is taken too: "10.48550/arxiv.2101.00001" gives "2101.00001", so
    // this record shares a key with one that has only the id. The first DOI to give an id wins.
    if (auto ax = arxivFromDoi(d); !ax.empty() && arxiv.empty()) arxiv = asciiLower(ax);
    auto& into = isPreprintDoi(d) ? ids.preprintDois : ids.publishedDois;
    if (std::find(into.begin(), into.end(), d) == into.end()) into.push_back(d);
  };
  addDoi(p.doi);
  addDoi(p.preprintDoi);
  // The record's own arXiv id overrides one read from a DOI, so this must follow both addDoi
  // calls.
  if (!p.arxivId.empty()) arxiv = asciiLower(stripArxivVersion(trim(p.arxivId)));
  auto pmid = digitsOf(p.pmid);
  // For all zeros find_first_not_of gives npos, which min turns into the whole length; the PMID
  // becomes empty and is left out.
  pmid.erase(0, std::min(pmid.find_first_not_of('0'), pmid.size()));
  ids.arxiv = one(arxiv);
  ids.pmid = one(pmid);
  ids.pmcid = one(normalisePmcid(p.pmcid));
  return ids;
}

bool identifiersConflict(const Identifiers& a, const Identifiers& b) {
  // One clashing kind is enough, even when another agrees: the same PMID with two unlike published
  // DOIs is still a conflict.
  return disjoint(a.publishedDois, b.publishedDois) || disjoint(a.preprintDois, b.preprintDois) ||
         disjoint(a.arxiv, b.arxiv) || disjoint(a.pmid, b.pmid) || disjoint(a.pmcid, b.pmcid);
}

void addIdentifiers(Identifiers& into, const Identifiers& from) {
  addUnique(into.publishedDois, from.publishedDois);
  addUnique(into.preprintDois, from.preprintDois);
  addUnique(into.arxiv, from.arxiv);
  addUnique(into.pmid, from.pmid);
  addUnique(into.pmcid, from.pmcid);
}

std::vector<std::string> identifierKeys(const Identifiers& ids) {
  std::vector<std::string> keys;
  for (const auto& d : ids.publishedDois) keys.push_back("doi:" + d);
  for (const auto& d : ids.preprintDois) keys.push_back("doi:" + d);
  for (const auto& x : ids.arxiv) keys.push_back("arxiv:" + x);
  for (const auto& x : ids.pmid) keys.push_back("pmid:" + x);
  for (const auto& x : ids.pmcid) keys.push_back("pmcid:" + x);
  return keys;
}

bool disjoint(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // An unknown identifier proves nothing, so an empty side is never disjoint.
  if (a.empty() || b.empty()) return false;
  for (const auto& x : a)
    if (std::find(b.begin(), b.end(), x) != b.end()) return false;
  return true;
}

void addUnique(std::vector<std::string>& into, const std::vector<std::string>& from) {
  for (const auto& x : from)
    if (std::find(into.begin(), into.end(), x) == into.end()) into.push_back(x);
}

// bioRxiv and medRxiv share 10.1101 with the journals of Cold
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

bool isPreprintRecord(const Paper& p, const std::vector<std::string>* venueWords) {
  // A published DOI settles it, even beside an arXiv id. Otherwise a preprint DOI or an arXiv id
  // does, and the venue is asked only when the record has neither.
  if (p.doi && !p.doi->empty() && !isPreprintDoi(normaliseDoi(*p.doi))) return false;
  if ((p.doi && !p.doi->empty()) || !p.arxivId.empty() || (p.preprintDoi && !p.preprintDoi->empty())) return true;
  if (venueWords) return preprintVenueWords(*venueWords);
  return p.venue && preprintVenueWords(foldWords(*p.venue));
}

}  // namespace quillory::merging
