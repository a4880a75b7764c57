// One paper as the service keeps it, whichever source delivered it: what sources find, the merge
// and ranking work on, the store keeps and the archive writes out.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quillory {

struct Paper {
  std::string title;
  std::vector<std::string> authors;
  std::optional<int> year;
  std::optional<long long> citations;
  std::vector<std::string> sources;  // display names of every source that found it
  std::string abstract;
  std::string url;
  std::optional<std::string> venue;
  // Normalised: lower case, no resolver prefix. When a source knows both a preprint and the
  // version a journal published, this is the published one and the preprint's goes below.
  std::optional<std::string> doi;
  // The preprint relation: the DOI of this work's preprint (arXiv's 10.48550/arxiv.ID, bioRxiv's
  // or medRxiv's 10.1101/..., SSRN, Research Square, Zenodo), normalised like `doi`. A source
  // that names the published version of a preprint puts that in `doi` and the preprint's here.
  std::optional<std::string> preprintDoi;
  std::optional<std::string> pdfUrl;
  std::string arxivId;     // without version suffix
  std::string pmid;        // PubMed id, digits only
  std::string pmcid;       // PubMed Central id with its prefix, e.g. "PMC4052483"
  std::string openalexId;  // OpenAlex work id without its address, e.g. "W2741809807"
  std::string s2Id;        // Semantic Scholar paper id (40 hexadecimal digits)
  // Where the paper sits in its venue, as the source prints it ("24 Suppl 3", "2-3",
  // "S417-S429", "e1002"); empty when unknown. Merging reads them to tell apart papers of one
  // venue that share a title, and the archive writes them out.
  std::string volume;
  std::string issue;  // the journal's number within the volume
  std::string pages;  // first and last page joined by "-", or the first (or only) page alone
  // A snowball's papers: the seeds (their ids in the parent search) whose references hold this
  // paper, and the seeds it cites, each seed once and in order, over every source that told.
  std::vector<long long> referencedBy;
  std::vector<long long> citing;
  // Set when a snowball's paper is ranked: how many seeds it is linked to either way,
  // "reference", "citation" or "both", and whether the parent search holds it. An empty relation
  // marks a query's paper.
  int seedLinks = 0;
  std::string relation;
  bool inParent = false;
  double sourceRank = 0.0;  // 1.0 for a source's first hit, falling towards 0
  double relevance = 0.0;
  double quality = 0.0;
};

}  // namespace quillory
