/*
 * Turns the lists that the sources returned into one list of papers. mergePapers flattens them,
 * profiles each record and lets groupRecords decide which belong together. The first record of a
 * group is copied to the output and absorb folds the later ones into it, so a rule that keeps what
 * is already there favours the earlier list.
 */
#include "merging/merge.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include "merging/grouping.hpp"
#include "merging/identifiers.hpp"
#include "merging/profile.hpp"
#include "sources/source.hpp"

namespace quillory {

namespace {

// The published version's DOI leads; a preprint's DOI goes to preprintDoi beside it.
void settleDois(Paper& p, const Paper* other) {
  std::optional<std::string> published, preprint;
  using Slot = const std::optional<std::string>*;
  // Within each kind the first DOI seen wins: a `doi` field beats a `preprintDoi` field, then `p`
  // beats `other`. The normalised DOI decides the kind, whichever field held it, but the text is
  // kept as written.
  for (Slot d : {Slot{&p.doi}, Slot{other ? &other->doi : nullptr}, Slot{&p.preprintDoi},
                 Slot{other ? &other->preprintDoi : nullptr}}) {
    if (!d || !*d || d->value().empty()) continue;
    auto& slot = merging::isPreprintDoi(normaliseDoi(**d)) ? preprint : published;
    if (!slot) slot = **d;
  }
  p.doi = published ? published : preprint;
  // With no published DOI, the preprint's stays in `doi` and is not repeated here.
  p.preprintDoi = published ? preprint : std::nullopt;
}

// Seeds named by either record, each once and in order: a link that two sources saw counts once.
void unite(std::vector<long long>& into, const std::vector<long long>& from) {
  // Leaves `into` as it stands, so it is sorted only once something has been added.
  if (from.empty()) return;
  into.insert(into.end(), from.begin(), from.end());
  std::sort(into.begin(), into.end());
  into.erase(std::unique(into.begin(), into.end()), into.end());
}

void absorb(Paper& into, const Paper& from) {
  unite(into.referencedBy, from.referencedBy);
  unite(into.citing, from.citing);
  for (const auto& s : from.sources)
    if (std::find(into.sources.begin(), into.sources.end(), s) == into.sources.end()) into.sources.push_back(s);

  // The published version leads: its DOI first, its venue and place in it.
  const bool intoPreprint = merging::isPreprintRecord(into), fromPreprint = merging::isPreprintRecord(from);
  // Rewrites the DOIs of `into`, so both preprint flags have to be taken before it.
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
  if (into.openalexId.empty()) into.openalexId = from.openalexId;
  if (into.s2Id.empty()) into.s2Id = from.s2Id;
  if (into.volume.empty()) into.volume = from.volume;
  if (into.issue.empty()) into.issue = from.issue;
  if (into.pages.empty()) into.pages = from.pages;
  if (!into.year && from.year) into.year = from.year;
  // The highest count wins, and a known 0 replaces an unknown one.
  if (from.citations && (!into.citations || *from.citations > *into.citations)) into.citations = from.citations;
  if (into.abstract.size() < from.abstract.size()) into.abstract = from.abstract;
  if (into.authors.size() < from.authors.size()) into.authors = from.authors;
  if (!into.venue && from.venue) into.venue = from.venue;
  if (!into.pdfUrl && from.pdfUrl) into.pdfUrl = from.pdfUrl;
  if (into.url.empty()) into.url = from.url;
  // A record that names a work only by DOI (a reference list's entry) takes the title of another.
  if (into.title.empty()) into.title = from.title;
  into.sourceRank = std::max(into.sourceRank, from.sourceRank);
}

}  // namespace

MergeOutcome mergePapers(const std::vector<std::vector<Paper>>& perSource) {
  MergeOutcome out;
  std::vector<const Paper*> all;
  for (const auto& list : perSource)
    for (const auto& paper : list) all.push_back(&paper);
  out.totalFound = static_cast<int>(all.size());

  std::vector<merging::Profile> profiles;
  profiles.reserve(all.size());
  out.papers.reserve(all.size());
  for (const auto* p : all) profiles.push_back(merging::makeProfile(*p));
  const auto root = merging::groupRecords(profiles).group;

  std::unordered_map<std::size_t, std::size_t> paperOf;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The root is the smallest index of its group, so a group's first record is met first and
    // opens the paper; for later ones emplace inserts nothing and `it` gives the paper's place.
    // Roots 0, 1, 0, 3, 1 give papers from records 0, 1 and 3, and two duplicates removed.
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

}  // namespace quillory
