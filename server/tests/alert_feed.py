"""What the sources hold right now, for re-runs: the replay server's "feed" behaviour answers every
search from the works a test published last (ReplayServer.publish), each in its source's own
format, so a test changes the answers between a search and its re-runs."""
import json
import time
import zlib
from dataclasses import dataclass, field

SOURCES = ("openalex", "semanticscholar", "pubmed", "arxiv", "crossref", "core")


@dataclass
class Work:
    key: str
    title: str
    sources: tuple  # the sources whose search answer lists it
    year: int = 2026
    citations: int = 10
    doi: str = None
    pmid: str = None
    arxiv: str = None
    # When arXiv received it; arXiv's re-runs stop at the first entry older than the last run.
    published: str = field(default_factory=lambda: time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()))


def _openalex(w):
    return {"id": f"https://openalex.org/W{zlib.crc32(w.key.encode()) % 10**8}", "doi": f"https://doi.org/{w.doi}" if w.doi else None,
            "title": w.title, "display_name": w.title, "publication_year": w.year, "cited_by_count": w.citations,
            "authorships": [{"author": {"display_name": f"Ada {w.key}"}}]}


def _s2(w):
    ids = {k: v for k, v in (("DOI", w.doi and w.doi.upper()), ("PubMed", w.pmid), ("ArXiv", w.arxiv)) if v}
    return {"paperId": f"{zlib.crc32(w.key.encode()):040x}", "externalIds": ids, "title": w.title, "year": w.year,
            "citationCount": w.citations, "authors": [{"name": f"Ada {w.key}"}], "venue": ""}


def _pubmed(w):
    doi = f'<ArticleId IdType="doi">{w.doi}</ArticleId>' if w.doi else ""
    return (f"<PubmedArticle><MedlineCitation><PMID>{w.pmid}</PMID><Article><Journal><Title>Feed Journal</Title>"
            f"<JournalIssue><PubDate><Year>{w.year}</Year></PubDate></JournalIssue></Journal>"
            f"<ArticleTitle>{w.title}</ArticleTitle><AuthorList><Author><LastName>{w.key}</LastName>"
            f"<ForeName>Ada</ForeName></Author></AuthorList></Article></MedlineCitation><PubmedData>"
            f"<ArticleIdList>{doi}</ArticleIdList></PubmedData></PubmedArticle>")


def _arxiv(w):
    doi = f"<arxiv:doi>{w.doi}</arxiv:doi>" if w.doi else ""
    return (f"<entry><id>http://arxiv.org/abs/{w.arxiv}v1</id><title>{w.title}</title><summary>On {w.title}.</summary>"
            f"<published>{w.published}</published><author><name>Ada {w.key}</name></author>{doi}</entry>")


def _crossref(w):
    return {"DOI": w.doi, "title": [w.title], "author": [{"given": "Ada", "family": w.key}],
            "issued": {"date-parts": [[w.year]]}, "is-referenced-by-count": w.citations, "type": "journal-article"}


def _core(w):
    return {"id": zlib.crc32(w.key.encode()) % 10**6, "title": w.title, "doi": w.doi, "yearPublished": w.year,
            "authors": [{"name": f"{w.key}, Ada"}], "citationCount": w.citations}


def answer(mode, source, endpoint, params, works):
    """(content type, body) of the feed's answer to a search request, or None for another mode."""
    if mode != "feed":
        return None
    listed = [w for w in works if source in w.sources]
    if source == "openalex":
        out = {"meta": {"count": len(listed)}, "results": [_openalex(w) for w in listed]}
    elif source == "semanticscholar":
        out = {"total": len(listed), "offset": 0, "data": [_s2(w) for w in listed]}
    elif source == "pubmed" and endpoint == "esearch":
        out = {"header": {"type": "esearch"}, "esearchresult": {"count": str(len(listed)), "idlist": [w.pmid for w in listed]}}
    elif source == "pubmed":
        asked = params.get("id", [""])[0].split(",")
        body = "".join(_pubmed(w) for w in listed if w.pmid in asked)
        return "application/xml; charset=utf-8", f'<?xml version="1.0"?><PubmedArticleSet>{body}</PubmedArticleSet>'.encode()
    elif source == "arxiv":
        entries = "".join(_arxiv(w) for w in sorted(listed, key=lambda w: w.published, reverse=True))
        feed = ('<?xml version="1.0" encoding="UTF-8"?><feed xmlns="http://www.w3.org/2005/Atom" '
                f'xmlns:arxiv="http://arxiv.org/schemas/atom">{entries}</feed>')
        return "application/atom+xml; charset=utf-8", feed.encode()
    elif source == "crossref":
        out = {"status": "ok", "message-type": "work-list",
               "message": {"total-results": len(listed), "items": [_crossref(w) for w in listed]}}
    elif source == "core":
        out = {"totalHits": len(listed), "limit": 100, "offset": 0, "results": [_core(w) for w in listed]}
    else:
        return None
    return "application/json", json.dumps(out).encode()
