// How a paper's row is inserted, shared by the stores that store papers (a search's run, a
// re-run).
#pragma once
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <soci/soci.h>

#include <optional>
#include <string>

#include "store/searches.hpp"
#include "util/fold.hpp"
#include "util/text.hpp"

namespace quillory {

// Text from outside (a source's answer, an error naming it) as both databases store it alike.
inline std::optional<std::string> storable(const std::optional<std::string>& v) {
  return v ? std::optional<std::string>(utf8Sanitise(*v)) : std::nullopt;
}

// One row of papers as it is inserted: every column bound once, filled paper by paper with the
// texts as both databases keep them.
struct PaperInsert {
  long long searchId = 0, seq = 0;
  int rank = 0;
  std::string title, authors, source, abstract, url, arxivId, pmid, volume, issue, pages, pmcid, openalexId, s2Id;
  std::optional<int> year;
  std::optional<long long> citations;
  std::optional<std::string> venue, venueKey, doi, pdf, preprintDoi, answer;
  double relevance = 0, quality = 0;
  int seedLinks = 0, inParent = 0;
  std::string relation;
  // A re-run's papers are stored new; every paper carries when it was first stored.
  int isNew = 0;
  std::string firstSeenAt;

  soci::statement prepare(soci::session& sql) {
    return (sql.prepare << "INSERT INTO papers (search_id, rank, seq, title, authors, year, citations, source, "
                           "abstract, url, venue, doi, pdf_url, relevance_score, quality_score, arxiv_id, pmid, "
                           "volume, issue, pages, pmcid, preprint_doi, openalex_id, s2_id, answer, seed_links, "
                           "relation, in_parent, venue_key, is_new, first_seen_at) "
                           "VALUES (:sid, :rank, :seq, :title, :authors, :year, :cit, :source, :abstract, :url, "
                           ":venue, :doi, :pdf, :rel, :qual, :arxiv, :pmid, :volume, :issue, :pages, :pmcid, "
                           ":preprint, :openalex, :s2, :answer, :links, :relation, :known, :vkey, :new, :seen)",
            soci::use(searchId), soci::use(rank), soci::use(seq), soci::use(title), soci::use(authors), soci::use(year),
            soci::use(citations), soci::use(source), soci::use(abstract), soci::use(url), soci::use(venue),
            soci::use(doi), soci::use(pdf), soci::use(relevance), soci::use(quality), soci::use(arxivId),
            soci::use(pmid), soci::use(volume), soci::use(issue), soci::use(pages), soci::use(pmcid),
            soci::use(preprintDoi), soci::use(openalexId), soci::use(s2Id), soci::use(answer), soci::use(seedLinks),
            soci::use(relation), soci::use(inParent), soci::use(venueKey), soci::use(isNew), soci::use(firstSeenAt));
  }

  // Every text passes the one repair, whatever path it took from its source: PostgreSQL refuses
  // invalid UTF-8 and cuts at a NUL, and both databases must keep the same text.
  void fill(const Paper& p) {
    title = utf8Sanitise(p.title);
    authors = utf8Sanitise(fmt::format("{}", fmt::join(p.authors, "; ")));
    source = utf8Sanitise(fmt::format("{}", fmt::join(p.sources, ", ")));
    abstract = utf8Sanitise(p.abstract);
    url = utf8Sanitise(p.url);
    arxivId = utf8Sanitise(p.arxivId);
    pmid = utf8Sanitise(p.pmid);
    volume = utf8Sanitise(p.volume);
    issue = utf8Sanitise(p.issue);
    pages = utf8Sanitise(p.pages);
    pmcid = utf8Sanitise(p.pmcid);
    openalexId = utf8Sanitise(p.openalexId);
    s2Id = utf8Sanitise(p.s2Id);
    preprintDoi = storable(p.preprintDoi);
    year = p.year;
    citations = p.citations;
    venue = storable(p.venue);
    venueKey.reset();
    if (venue)
      if (auto key = foldForMatch(*venue); !key.empty()) venueKey = std::move(key);
    doi = storable(p.doi);
    pdf = storable(p.pdfUrl);
    relevance = p.relevance;
    quality = p.quality;
    seedLinks = p.seedLinks;
    relation = p.relation;
    inParent = p.inParent ? 1 : 0;
  }

  // The paper as it reads back from the table, so that an answer form shaped from it is the
  // one a paper read back would give.
  StoredPaper stored() const {
    StoredPaper sp;
    sp.rank = rank;
    sp.id = seq;
    sp.isNew = isNew != 0;
    sp.firstSeenAt = firstSeenAt;
    Paper& p = sp.paper;
    p.title = title;
    p.authors = splitList(authors, ';');
    p.sources = splitList(source, ',');
    p.abstract = abstract;
    p.url = url;
    p.year = year;
    p.citations = citations;
    p.venue = venue;
    p.doi = doi;
    p.pdfUrl = pdf;
    p.relevance = relevance;
    p.quality = quality;
    p.arxivId = arxivId;
    p.pmid = pmid;
    p.volume = volume;
    p.issue = issue;
    p.pages = pages;
    p.pmcid = pmcid;
    p.preprintDoi = preprintDoi;
    p.openalexId = openalexId;
    p.s2Id = s2Id;
    p.seedLinks = seedLinks;
    p.relation = relation;
    p.inParent = inParent != 0;
    return sp;
  }
};

}  // namespace quillory
