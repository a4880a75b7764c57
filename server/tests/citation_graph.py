"""Citation graphs that the replay server answers for, in each source's own format: a search
returns the works a source lists for it (the parent search's papers), and the citation calls
(OpenAlex filters, Semantic Scholar's batch lookup, PubMed's ELink and EFetch, Crossref's
reference lists and DOI filter) follow the graph's links as far as that source knows them.

SMALL (behaviour "graph") is the graph the snowball tests check by hand; wide(n) ("widegraph") has n
parent works, each citing ten works of a shared pool and cited by two, for batching and benchmarks.
"""
import json
import re
import urllib.parse

SOURCES = {"openalex", "semanticscholar", "pubmed", "crossref"}


class Work:
    def __init__(self, key, title, year, citations, doi=None, openalex=None, pmid=None, s2=None,
                 known=SOURCES, listed=(), cites=(), described=True):
        self.key, self.title, self.year, self.citations = key, title, year, citations
        self.doi, self.openalex, self.pmid, self.s2 = doi, openalex, pmid, s2
        # The sources that hold a record of it; `listed`: those whose search answer lists it.
        self.known, self.listed, self.cites = set(known), set(listed), list(cites)
        # False: Crossref's reference lists name it by DOI alone, without its title.
        self.described = described

    def knows(self, source):
        needs = {"openalex": self.openalex, "semanticscholar": self.s2, "pubmed": self.pmid, "crossref": self.doi}
        return source in self.known and bool(needs[source])


class Graph:
    def __init__(self, works):
        self.works = {w.key: w for w in works}
        self.cited_by = {key: [] for key in self.works}
        for w in works:
            for cited in w.cites:
                self.cited_by[cited].append(w.key)

    def find(self, source, **ids):
        for w in self.works.values():
            if w.knows(source) and any(getattr(w, name) == value for name, value in ids.items() if value):
                return w
        return None

    def refs(self, source, w):
        return [self.works[k] for k in w.cites if self.works[k].knows(source)]

    def citing(self, source, w):
        return [self.works[k] for k in self.cited_by[w.key] if self.works[k].knows(source)]

    def listed(self, source):
        return [w for w in self.works.values() if source in w.listed]


def _s2(n):
    return f"{n:040x}"


SMALL = Graph([
    Work("S1", "Graphene sensors for breath analysis", 2019, 900, doi="10.7000/s1", openalex="W101", pmid="7001",
         s2=_s2(0x51), listed={"openalex"}, cites=["R1", "R2", "K", "S2"]),
    Work("S2", "Graphene sensors on flexible polymer substrates", 2020, 800, doi="10.7000/s2", openalex="W102",
         s2=_s2(0x52), listed={"openalex"}, cites=["R1", "R3"]),
    # Listed by PubMed alone: a seed without an OpenAlex id, which OpenAlex knows by its DOI.
    Work("S3", "Graphene sensors for dopamine detection in serum", 2021, 700, doi="10.7000/s3", openalex="W103",
         pmid="7003", s2=_s2(0x53), listed={"pubmed"}, cites=["R4", "R6"]),
    # Listed by Semantic Scholar alone: a seed with neither a DOI nor an OpenAlex id.
    Work("S4", "Graphene sensors probing acoustic vibrations", 2022, 600, s2=_s2(0x54),
         listed={"semanticscholar"}, cites=["R5"]),
    Work("K", "Graphene sensors reviewed for the clinic", 2018, 1000, doi="10.7000/k", openalex="W110",
         s2=_s2(0x60), listed={"openalex"}),
    Work("R1", "Chemical vapour deposition of monolayer carbon films", 2012, 500, doi="10.7000/r1",
         openalex="W201", pmid="7201", s2=_s2(0x71)),
    Work("R2", "Electron mobility in suspended carbon sheets", 2010, 250, doi="10.7000/r2", openalex="W202",
         s2=_s2(0x72), described=False),
    Work("R3", "Transfer printing of atomically thin layers", 2019, 300, doi="10.7000/r3", openalex="W203",
         s2=_s2(0x73), cites=["S1"]),
    Work("R4", "Electrochemical detection of neurotransmitters", 2015, 150, doi="10.7000/r4", openalex="W204",
         pmid="7204", s2=_s2(0x74)),
    Work("R5", "Piezoresistive response of layered membranes", 2016, 100, doi="10.7000/r5", s2=_s2(0x75)),
    # Only in Crossref's reference list of S3, by DOI alone: its record comes from Crossref's DOI filter.
    Work("R6", "Serum matrix effects on carbon electrodes", 2014, 20, doi="10.7000/r6", known={"crossref"},
         described=False),
    Work("C1", "Benchmarking carbon nanomaterial sensors in medicine", 2024, 90, doi="10.7000/c1",
         openalex="W301", s2=_s2(0x81), cites=["S1", "S2", "S3"]),
    Work("C2", "Exhaled volatile markers measured with nanosensors", 2023, 200, doi="10.7000/c2",
         openalex="W302", pmid="7302", cites=["S1"]),
    Work("C3", "Vibration harvesting with two-dimensional membranes", 2025, 50, s2=_s2(0x83), cites=["S4"],
         known={"semanticscholar"}),
])


def wide(n):
    pool = 4 * n
    works = []
    for i in range(n):
        works.append(Work(f"P{i}", f"Parent study {i} of layered sensor arrays", 2018 + i % 8, 1000 + i,
                          doi=f"10.7100/p{i}", openalex=f"W5{i:06d}", pmid=f"8{i:06d}", s2=_s2(0x100000 + i),
                          listed={"openalex"}, cites=[f"R{(i * 7 + k) % pool}" for k in range(10)]))
    for j in range(pool):
        works.append(Work(f"R{j}", f"Referenced method {j} for thin film growth", 2000 + j % 18, j % 700,
                          doi=f"10.7100/r{j}", openalex=f"W6{j:06d}", pmid=f"9{j:06d}" if j % 3 == 0 else None,
                          s2=_s2(0x200000 + j)))
    for j in range(n):
        works.append(Work(f"C{j}", f"Citing application {j} of sensor arrays", 2024, j % 90, doi=f"10.7100/c{j}",
                          openalex=f"W7{j:06d}", s2=_s2(0x300000 + j), cites=[f"P{j}", f"P{(j + 1) % n}"]))
    return Graph(works)


GRAPHS = {"graph": SMALL}
# Pages of OpenAlex's cursor paging in the small graph: short, so that a test sees several.
SMALL_CURSOR_PAGE = 2


def graph_for(mode):
    if mode not in GRAPHS and mode == "widegraph":
        GRAPHS[mode] = wide(260)
    return GRAPHS.get(mode)


def _openalex(w, graph):
    return {"id": f"https://openalex.org/{w.openalex}", "doi": f"https://doi.org/{w.doi}" if w.doi else None,
            "title": w.title, "display_name": w.title, "publication_year": w.year, "cited_by_count": w.citations,
            "ids": {"pmid": f"https://pubmed.ncbi.nlm.nih.gov/{w.pmid}"} if w.pmid else {},
            "authorships": [{"author": {"display_name": f"Author {w.key}"}}],
            "referenced_works": [f"https://openalex.org/{r.openalex}" for r in graph.refs("openalex", w)]}


def _s2_record(w):
    ids = {key: value for key, value in (("DOI", w.doi and w.doi.upper()), ("PubMed", w.pmid)) if value}
    return {"paperId": w.s2, "externalIds": ids, "title": w.title, "year": w.year, "citationCount": w.citations,
            "authors": [{"name": f"Author {w.key}"}], "url": f"https://www.semanticscholar.org/paper/{w.s2}"}


def _crossref(w, graph):
    refs = [{"key": r.key, "DOI": r.doi, **({"article-title": r.title} if r.described else {})}
            for r in graph.refs("crossref", w)]
    return {"DOI": w.doi, "title": [w.title], "author": [{"given": "Author", "family": w.key}],
            "issued": {"date-parts": [[w.year]]}, "is-referenced-by-count": w.citations, "reference": refs}


def _pubmed_article(w):
    doi = f'<ArticleId IdType="doi">{w.doi}</ArticleId>' if w.doi else ""
    return (f"<PubmedArticle><MedlineCitation><PMID>{w.pmid}</PMID><Article><Journal><Title>Graph Journal</Title>"
            f"<JournalIssue><PubDate><Year>{w.year}</Year></PubDate></JournalIssue></Journal>"
            f"<ArticleTitle>{w.title}.</ArticleTitle><AuthorList><Author><LastName>{w.key}</LastName>"
            f"<ForeName>Author</ForeName></Author></AuthorList></Article></MedlineCitation><PubmedData>"
            f"<ArticleIdList>{doi}</ArticleIdList>"
            f"</PubmedData></PubmedArticle>")


def _values(params, name):
    """The values of an OR filter such as filter=openalex:W1|W2 or filter=doi:a,doi:b."""
    text = params.get("filter", [""])[0]
    if name == "crossref-doi":
        return [part[4:] for part in text.split(",") if part.startswith("doi:")]
    prefix = name + ":"
    return text[len(prefix):].split("|") if text.startswith(prefix) else None


def _openalex_answer(graph, params):
    if "search" in params:
        page, per_page = int(params.get("page", ["1"])[0]), int(params.get("per_page", ["25"])[0])
        listed = graph.listed("openalex")[(page - 1) * per_page:page * per_page]
        return {"meta": {"count": len(graph.listed("openalex"))}, "results": [_openalex(w, graph) for w in listed]}
    found = []
    if (ids := _values(params, "openalex")) is not None:
        found = [w for w in (graph.find("openalex", openalex=i) for i in ids) if w]
    elif (dois := _values(params, "doi")) is not None:
        found = [w for w in (graph.find("openalex", doi=d.lower()) for d in dois) if w]
    elif (cited := _values(params, "cites")) is not None:
        seen = {}
        for w in (graph.find("openalex", openalex=i) for i in cited):
            for c in graph.citing("openalex", w) if w else []:
                seen.setdefault(c.key, c)
        found = list(seen.values())
        size = SMALL_CURSOR_PAGE if graph is SMALL else int(params.get("per_page", ["25"])[0])
        cursor = params.get("cursor", ["*"])[0]
        start = 0 if cursor == "*" else int(cursor)
        more = start + size < len(found)
        return {"meta": {"count": len(found), "next_cursor": str(start + size) if more else None},
                "results": [_openalex(w, graph) for w in found[start:start + size]]}
    return {"meta": {"count": len(found)}, "results": [_openalex(w, graph) for w in found]}


def _s2_answer(graph, endpoint, params, body):
    if endpoint == "search":
        return {"total": len(graph.listed("semanticscholar")), "offset": 0,
                "data": [_s2_record(w) for w in graph.listed("semanticscholar")]}
    fields = params.get("fields", [""])[0]
    out = []
    for asked in json.loads(body or b"{}").get("ids", []):
        kind, _, value = asked.rpartition(":")
        w = graph.find("semanticscholar", **({"doi": value.lower()} if kind == "DOI" else {"s2": value}))
        if not w:
            out.append(None)
            continue
        entry = {"paperId": w.s2}
        if "references." in fields:
            entry["references"] = [_s2_record(r) for r in graph.refs("semanticscholar", w)]
        if "citations." in fields:
            entry["citations"] = [_s2_record(c) for c in graph.citing("semanticscholar", w)]
        out.append(entry)
    return out


def _pubmed_answer(graph, endpoint, params):
    if endpoint == "esearch":
        ids = [w.pmid for w in graph.listed("pubmed")]
        return {"header": {"type": "esearch"}, "esearchresult": {"count": str(len(ids)), "idlist": ids}}
    if endpoint == "efetch":
        asked = params.get("id", [""])[0].split(",")
        found = [w for w in (graph.find("pubmed", pmid=i) for i in asked) if w]
        return "<?xml version=\"1.0\"?><PubmedArticleSet>" + "".join(map(_pubmed_article, found)) + "</PubmedArticleSet>"
    linkname = params.get("linkname", [""])[0]
    sets = []
    for pmid in params.get("id", []):
        w = graph.find("pubmed", pmid=pmid)
        linked = (graph.refs if linkname.endswith("_refs") else graph.citing)("pubmed", w) if w else []
        sets.append({"dbfrom": "pubmed", "ids": [pmid],
                     "linksetdbs": [{"dbto": "pubmed", "linkname": linkname, "links": [x.pmid for x in linked]}]})
    return {"header": {"type": "elink"}, "linksets": sets}


def _crossref_answer(graph, params):
    if "query" in params:
        items = [_crossref(w, graph) for w in graph.listed("crossref")]
    else:
        items = [_crossref(w, graph) for w in (graph.find("crossref", doi=d.lower())
                                               for d in _values(params, "crossref-doi")) if w]
    return {"status": "ok", "message-type": "work-list", "message": {"total-results": len(items), "items": items}}


def answer(mode, source, endpoint, params, body=None):
    """(content type, body) of the graph's answer to one request, or None for a request it has none for."""
    graph = graph_for(mode)
    if graph is None:
        return None
    if source == "openalex":
        out = _openalex_answer(graph, params)
    elif source == "semanticscholar":
        out = _s2_answer(graph, endpoint, params, body)
    elif source == "pubmed":
        out = _pubmed_answer(graph, endpoint, params)
    elif source == "crossref":
        out = _crossref_answer(graph, params)
    else:
        return "application/json", json.dumps({"results": [], "meta": {"count": 0}}).encode()
    if isinstance(out, str):
        return "application/xml; charset=utf-8", out.encode()
    return "application/json", json.dumps(out).encode()


def filter_values(path_and_query):
    """How many ids or DOIs one logged request names: the OR filter's values, ELink's id
    parameters, EFetch's id list."""
    query = urllib.parse.parse_qs(urllib.parse.urlsplit(path_and_query).query)
    text = query.get("filter", [""])[0]
    if text:
        return len(re.split(r"[|,]", text.split(":", 1)[1])) if ":" in text else 0
    ids = query.get("id", [])
    return len(ids) if len(ids) > 1 else len(ids[0].split(",")) if ids else 0
