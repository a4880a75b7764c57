"""Papers' ids and identifiers, and the export of a search's papers in one format: read back by
a BibTeX parser, field by field for RIS, by the csv and json modules, and against the archive's
files for the same papers."""
import csv
import io
import json
import re
import sys
import unittest
import warnings
import zipfile

from harness import BACKEND, EVERY_SOURCE, ServiceTest, query_sql, run_sql

try:
    import bibtexparser
except ImportError:  # a Python of its own beside Debian's, which has the package (scripts/bootstrap)
    sys.path.append("/usr/lib/python3/dist-packages")
    import bibtexparser
from bibtexparser.bparser import BibTexParser


def bib_entries(text):
    """The entries a BibTeX parser reads (quiet about the names a newer pyparsing deprecates)."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        return bibtexparser.loads(text, BibTexParser(common_strings=False)).entries

# Format name -> the archive's file and the answer's content type.
FORMATS = {
    "bibtex": ("papers.bib", "application/x-bibtex; charset=utf-8"),
    "ris": ("papers.ris", "application/x-research-info-systems; charset=utf-8"),
    "csv": ("papers.csv", "text/csv; charset=utf-8"),
    "json": ("papers.json", "application/json; charset=utf-8"),
}
IDENTIFIERS = ("openalex_id", "pmid", "arxiv_id", "s2_id")
# What the recorded answers of every source say about three papers, merged from several sources.
KNOWN = {
    "Graphene field-effect sensors for gas detection": {
        "openalex_id": "W3000000001", "pmid": None, "arxiv_id": "1903.01234",
        "s2_id": "5c5751d45e298cea054f32b392c12c61027d2fe7", "doi": "10.1000/graphene.2019.001"},
    "Flexible graphene electrodes for wearable biosensing": {
        "openalex_id": "W3000000002", "pmid": "34000001", "arxiv_id": None,
        "s2_id": "0f1e2d3c4b5a69788796a5b4c3d2e1f001122334", "doi": "10.1000/flex.2021.7"},
    "Terahertz graphene detectors at room temperature": {
        "openalex_id": None, "pmid": None, "arxiv_id": None, "s2_id": "9a8b7c6d5e4f30211203f4e5d6c7b8a990817263"},
}


def bib_unescape(text):
    return re.sub(r"\\([&%$#_])", r"\1", text)


def ris_records(text):
    """Each record of a RIS text as tag -> list of values, checking every line's form."""
    records, current = [], {}
    for line in text.split("\r\n"):
        if not line:
            continue
        m = re.fullmatch(r"([A-Z][A-Z0-9])  - (.*)", line)
        assert m, f"not a RIS line: {line!r}"
        if m[1] == "ER":
            records.append(current)
            current = {}
        else:
            current.setdefault(m[1], []).append(m[2])
    assert current == {}, "a record without ER"
    return records


def split_entries(fmt, text):
    """A BibTeX or RIS text cut into its entries, each as written (they are written one after another)."""
    end = "}\n\n" if fmt == "bibtex" else "ER  - \r\n\r\n"
    parts = text.split(end)
    assert parts[-1] == ""
    return [p + end for p in parts[:-1]]


class ExportTests(ServiceTest):
    def completed(self, svc, token, **fields):
        sid = svc.create_search(token, **fields)["id"]
        self.assertEqual(svc.wait_for_end(token, sid)["status"], "completed")
        return sid

    def results(self, svc, token, sid, per_page=200):
        return svc.all_papers(token, sid, per_page)[0]

    def archive(self, svc, token, sid):
        status, data = svc.request("GET", f"/search/{sid}/download", token=token)
        self.assertEqual(status, 200)
        return {name: z.read(name).decode("utf-8") for z in [zipfile.ZipFile(io.BytesIO(data))] for name in z.namelist()}

    def export(self, svc, token, sid, fmt, paper_ids=None):
        query = f"format={fmt}" + ("" if paper_ids is None else "&paper_ids=" + ",".join(map(str, paper_ids)))
        status, body = svc.request("GET", f"/search/{sid}/export?{query}", token=token)
        self.assertEqual(status, 200, body)
        self.assertEqual(svc.last_headers["content-type"], FORMATS[fmt][1])
        self.assertEqual(svc.last_headers["content-disposition"],
                         f'attachment; filename="citation_results_{sid}.{FORMATS[fmt][0].split(".")[1]}"')
        return body if fmt == "json" else body.decode("utf-8")

    def test_papers_have_stable_ids_and_the_sources_identifiers(self):
        svc = self.start_service(extra=EVERY_SOURCE)
        token, _ = svc.register()
        sid = self.completed(svc, token)
        papers = self.results(svc, token, sid)
        ids = [p["id"] for p in papers]
        self.assertGreater(len(ids), 5)
        self.assertTrue(all(isinstance(i, int) and i > 0 for i in ids), ids)
        self.assertEqual(len(set(ids)), len(ids), "unique within the search")
        self.assertEqual(self.results(svc, token, sid, per_page=3), papers, "pages give the same ids")
        for p in papers:
            for key in IDENTIFIERS:
                self.assertTrue(p[key] is None or (isinstance(p[key], str) and p[key]), (key, p))
        by_title = {p["title"]: p for p in papers}
        for title, known in KNOWN.items():
            with self.subTest(title=title):
                self.assertEqual({k: by_title[title][k] for k in known}, known)
        self.assertEqual(json.loads(self.archive(svc, token, sid)["papers.json"])["papers"], papers)

        # A second search numbers its own papers from 1; a restart reads every id back unchanged.
        other = self.results(svc, token, self.completed(svc, token, query="graphene membranes"))
        self.assertEqual(sorted(p["id"] for p in other), list(range(1, len(other) + 1)))
        svc.stop()
        again = self.start_service(database=svc.database, extra=EVERY_SOURCE)
        self.assertEqual(self.results(again, token, sid), papers)

    def test_papers_stored_before_ids_are_numbered_by_the_migration(self):
        svc = self.start_service()
        token, _ = svc.register()
        sid = self.completed(svc, token)
        count = len(self.results(svc, token, sid))
        svc.stop()
        # Back to the schema before papers had ids: answer forms and an archive made without
        # them, and ranks that differ from the rows' order.
        strip = ("json_remove(answer, '$.id', '$.openalex_id', '$.pmid', '$.arxiv_id', '$.s2_id')" if BACKEND == "sqlite"
                 else "(answer::jsonb - 'id' - 'openalex_id' - 'pmid' - 'arxiv_id' - 's2_id')::text")
        # Later migrations first, newest first, as a database of that time never had them.
        later = [f"ALTER TABLE {table} DROP COLUMN {column}" for table, column in (
            ("papers", "decision"), ("papers", "decision_reason"), ("papers", "decided_at"),
            ("searches", "screening_version"), ("searches", "source_counts"))]
        later.append("DELETE FROM schema_migrations WHERE version = 11")
        later += [f"ALTER TABLE {table} DROP COLUMN {column}" for table, column in (
            ("searches", "kind"), ("searches", "parent_id"), ("searches", "direction"), ("searches", "seed_ids"),
            ("searches", "include_known"), ("papers", "seed_links"), ("papers", "relation"), ("papers", "in_parent"))]
        later.append("DELETE FROM schema_migrations WHERE version = 10")
        for statement in [*later, "DROP INDEX papers_search_seq", "ALTER TABLE papers DROP COLUMN seq",
                          "ALTER TABLE papers DROP COLUMN openalex_id", "ALTER TABLE papers DROP COLUMN s2_id",
                          "ALTER TABLE searches DROP COLUMN paper_seq", f"UPDATE papers SET answer = {strip}",
                          "UPDATE papers SET rank = 1000 - rank", "UPDATE archives SET etag = '\"made-before\"'",
                          "DELETE FROM schema_migrations WHERE version = 9"]:
            run_sql(svc.database, statement)
        self.assertNotIn('"id"', query_sql(svc.database, "SELECT answer FROM papers")[0][0])

        again = self.start_service(database=svc.database)
        papers = self.results(again, token, sid)
        self.assertEqual([p["id"] for p in papers], list(range(1, count + 1)), "numbered in the results order")
        self.assertEqual(query_sql(svc.database, f"SELECT paper_seq FROM searches WHERE id = {sid}"), [(str(count),)])
        status, _ = again.request("GET", f"/search/{sid}/download", token=token)
        self.assertNotEqual(again.last_headers["etag"], '"made-before"', "archives made without ids are made again")
        self.assertEqual(self.export(again, token, sid, "json")["papers"], papers)
        self.assertEqual([p["id"] for p in self.results(again, token, self.completed(again, token))],
                         list(range(1, count + 1)))

    def test_export_is_the_archives_file(self):
        svc = self.start_service(extra=EVERY_SOURCE)
        token, _ = svc.register()
        sid = self.completed(svc, token)
        papers = self.results(svc, token, sid)
        files = self.archive(svc, token, sid)
        texts = {fmt: self.export(svc, token, sid, fmt) for fmt in FORMATS}
        for fmt in ("bibtex", "ris", "csv"):
            self.assertEqual(texts[fmt], files[FORMATS[fmt][0]], fmt)

        exported = texts["json"]
        self.assertEqual(exported, json.loads(files["papers.json"]))
        self.assertEqual((exported["papers"], exported["search"]["id"]), (papers, sid))

        entries = bib_entries(texts["bibtex"])
        self.assertEqual([bib_unescape(e["title"]) for e in entries], [p["title"] for p in papers])
        self.assertEqual([e.get("doi") for e in entries], [p["doi"] for p in papers])
        self.assertEqual([e.get("eprint") for e in entries], [p["arxiv_id"] for p in papers])
        self.assertEqual(len({e["ID"] for e in entries}), len(papers), "one key per entry")

        records = ris_records(texts["ris"])
        self.assertEqual(len(records), len(papers))
        for record, p in zip(records, papers):
            self.assertEqual(record["TI"], [p["title"]])
            self.assertEqual(record.get("AU", []), p["authors"].split(", ") if p["authors"] else [])
            self.assertEqual(record.get("PY"), None if p["year"] is None else [str(p["year"])])
            self.assertEqual(record.get("DO"), None if p["doi"] is None else [p["doi"]])
            self.assertEqual(record["DB"], [p["source"]])

        rows = list(csv.DictReader(io.StringIO(texts["csv"], newline="")))
        self.assertEqual([int(r["id"]) for r in rows], [p["id"] for p in papers])
        self.assertEqual([r["title"] for r in rows], [p["title"] for p in papers])
        for key in IDENTIFIERS:
            self.assertEqual([r[key] for r in rows], [p[key] or "" for p in papers], key)

    def test_paper_ids_choose_papers_in_their_order(self):
        svc = self.start_service(extra=EVERY_SOURCE)
        token, _ = svc.register()
        sid = self.completed(svc, token)
        papers = self.results(svc, token, sid)
        files = self.archive(svc, token, sid)
        position = {p["id"]: i for i, p in enumerate(papers)}
        for chosen in ([papers[4]["id"], papers[0]["id"], papers[2]["id"]], [papers[-1]["id"]], [p["id"] for p in papers]):
            with self.subTest(chosen=chosen):
                exported = self.export(svc, token, sid, "json", chosen)
                self.assertEqual(exported["papers"], [papers[position[i]] for i in chosen])
                self.assertEqual(exported["search"]["id"], sid)
                header, *rows = files["papers.csv"].split("\r\n")[:-1]
                want = "\r\n".join([header] + [rows[position[i]] for i in chosen]) + "\r\n"
                self.assertEqual(self.export(svc, token, sid, "csv", chosen), want)
                for fmt in ("bibtex", "ris"):
                    entries = split_entries(fmt, files[FORMATS[fmt][0]])
                    self.assertEqual(len(entries), len(papers))
                    self.assertEqual(self.export(svc, token, sid, fmt, chosen), "".join(entries[position[i]] for i in chosen))

    def test_export_refusals(self):
        svc = self.start_service()
        token, _ = svc.register()
        sid = self.completed(svc, token)
        top = max(p["id"] for p in self.results(svc, token, sid))
        formats = "'format' must be bibtex, ris, csv or json"
        malformed = "'paper_ids' must be at most 1000 positive whole numbers separated by commas"
        cases = [
            ("", formats), ("format=", formats), ("format=pdf", formats), ("format=BibTeX", formats),
            ("format=csv&paper_ids=", malformed), ("format=csv&paper_ids=1,,2", malformed),
            ("format=csv&paper_ids=1,2,", malformed), ("format=csv&paper_ids=,1", malformed),
            ("format=csv&paper_ids=a", malformed), ("format=csv&paper_ids=0", malformed),
            ("format=csv&paper_ids=-1", malformed), ("format=csv&paper_ids=1.5", malformed),
            ("format=csv&paper_ids=1%202", malformed), ("format=csv&paper_ids=1;2", malformed),
            ("format=csv&paper_ids=1234567890", malformed),
            ("format=csv&paper_ids=" + ",".join(map(str, range(1, 1002))), malformed),
            # A thousand ids are not too many: they are looked up.
            ("format=csv&paper_ids=" + ",".join(map(str, range(1, 1001))),
             "Unknown paper ids: " + ", ".join(str(top + i) for i in range(1, 11)) + f" and {1000 - top - 10} more"),
            ("format=csv&paper_ids=1,2,1", "'paper_ids' names an id more than once"),
            (f"format=json&paper_ids=1,{top + 7},{top + 2}", f"Unknown paper ids: {top + 7}, {top + 2}"),
            ("format=ris&paper_ids=" + ",".join(str(top + i) for i in range(1, 13)),
             "Unknown paper ids: " + ", ".join(str(top + i) for i in range(1, 11)) + " and 2 more"),
        ]
        for query, error in cases:
            with self.subTest(query=query[:60]):
                status, body = svc.request("GET", f"/search/{sid}/export?{query}", token=token)
                self.assertEqual((status, body), (400, {"error": error}))
        stranger, _ = svc.register()
        for path, who, status, error in [
            (f"/search/{sid}/export?format=csv", None, 401, None),
            (f"/search/{sid}/export?format=csv", stranger, 404, "Search not found"),
            ("/search/999999/export?format=csv", token, 404, "Search not found"),
        ]:
            with self.subTest(path=path, status=status):
                got, body = svc.request("GET", path, token=who)
                self.assertEqual(got, status, body)
                self.assertIsInstance(body.get("error"), str)
                if error:
                    self.assertEqual(body["error"], error)

        slow = self.start_service(openalex="delay3000", arxiv="delay3000")
        slow_token, _ = slow.register()
        pending = slow.create_search(slow_token)["id"]
        status, body = slow.request("GET", f"/search/{pending}/export?format=csv", token=slow_token)
        self.assertEqual(status, 409)
        self.assertRegex(body["error"], r"^Only completed searches can be exported; this search is (pending|processing)$")


if __name__ == "__main__":
    unittest.main()
