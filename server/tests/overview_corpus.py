"""A small set of papers found by OpenAlex and Semantic Scholar with known overlaps, for the
overview's tests: the "overview" behaviour of the replay server answers with it.

Each paper is the same in every source that has it (year, venue, citations, authors, PDF), so the
merge's choices do not matter and the overview's numbers follow from this table alone."""

OA, S2 = "OpenAlex", "Semantic Scholar"

# (doi, sources, year, venue, citations, authors, pdf)
PAPERS = [
    ("10.7000/p1", {OA, S2}, 2020, "Nature Physics", 10, ["José López", "Anna Berg"], True),
    ("10.7000/p2", {OA, S2}, 2020, "NATURE PHYSICS", 3, ["Jose Lopez"], False),
    ("10.7000/p3", {OA, S2}, 2021, "Nature Physics", 0, ["José López", "Chen Wei"], True),
    ("10.7000/p4", {OA}, 2021, "Sensors and Actuators B", 25, ["Anna Berg"], False),
    ("10.7000/p5", {OA}, None, "sensors and actuators b", 7, ["ANNA BERG", "Chen Wei"], False),
    ("10.7000/p6", {OA}, 2019, None, None, ["Olu Ade"], True),
    ("10.7000/p7", {S2}, 2022, "Nano Letters", 100, ["Chen Wei"], True),
    ("10.7000/p8", {S2}, 2022, "Nature Physics", None, ["Olu Ade"], False),
]


def title(doi):
    return f"Graphene sensors measured in study {doi[-1]}"


def openalex():
    results = []
    for doi, sources, year, venue, cites, authors, pdf in PAPERS:
        if OA not in sources:
            continue
        n = doi[-1]
        work = {"id": f"https://openalex.org/W77{n}", "doi": "https://doi.org/" + doi, "title": title(doi),
                "publication_year": year, "cited_by_count": cites,
                "authorships": [{"author": {"display_name": a}} for a in authors],
                "primary_location": {"landing_page_url": f"https://example.org/{n}",
                                     "source": {"display_name": venue} if venue else None},
                "abstract_inverted_index": {"graphene": [0], "sensing": [1]}}
        if pdf:
            work["best_oa_location"] = {"pdf_url": f"https://example.org/{n}.pdf"}
        results.append(work)
    return {"meta": {"count": len(results), "page": 1, "per_page": 200}, "results": results}


def semanticscholar(offset):
    data = []
    for doi, sources, year, venue, cites, authors, pdf in PAPERS:
        if S2 not in sources:
            continue
        n = doi[-1]
        paper = {"paperId": f"{n}" * 40, "externalIds": {"DOI": doi}, "title": title(doi), "year": year,
                 "authors": [{"authorId": str(i), "name": a} for i, a in enumerate(authors)], "citationCount": cites,
                 "url": f"https://www.semanticscholar.org/paper/{n}", "abstract": "graphene sensing",
                 "venue": venue or ""}
        if pdf:
            paper["openAccessPdf"] = {"url": f"https://example.org/{n}.pdf"}
        data.append(paper)
    return {"total": len(data), "offset": offset, "data": data if offset == 0 else []}


def answer(mode, source, params):
    """The answer of the "overview" behaviour, or None for any other."""
    if mode != "overview":
        return None
    if source == "openalex":
        return openalex() if params.get("page", ["1"])[0] == "1" else {"meta": {"count": 0}, "results": []}
    if source == "semanticscholar":
        return semanticscholar(int(params.get("offset", ["0"])[0]))
    return None
