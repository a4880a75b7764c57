"""Screening over HTTP: decisions on a search's papers stored, cleared and filtered, refused for
another user's papers and for malformed requests; the PRISMA counts of a search whose sources
overlap; and the archive's decision columns, its prisma.svg and an archive of one decision."""
import csv
import io
import json
import unittest
import xml.etree.ElementTree as ET
import zipfile

from harness import EVERY_SOURCE, ServiceTest, run_sql
from test_export import bib_entries, bib_unescape, ris_records
from test_snowball import LINK_SOURCES, SnowballTest

SVG = "{http://www.w3.org/2000/svg}"
REASON = 'Wrong population <adults> & "others"'
# Paper id -> the decision put on it: (decision, reason), the last of each list standing.
DECISIONS = {
    1: [("include", None)],
    2: [("exclude", REASON)],
    3: [("exclude", None)],
    4: [("maybe", "ask a colleague")],
    5: [("include", None), (None, None)],  # decided, then cleared
    6: [("maybe", None), ("exclude", REASON)],  # changed
}


def final(paper_id):
    return DECISIONS[paper_id][-1]


def check_sums(test, counts):
    """The PRISMA flow's counts meet at every box."""
    identified = counts["identified"]["total"]
    test.assertEqual(identified - counts["duplicates_removed"] - counts["removed_other"],
                     counts["screened"] + counts["undecided"], counts)
    test.assertEqual(counts["screened"], counts["included"] + counts["excluded"] + counts["maybe"], counts)
    test.assertEqual(sum(counts["exclusion_reasons"].values()), counts["excluded"], counts)
    if counts["identified"]["per_source"]:
        test.assertEqual(sum(counts["identified"]["per_source"].values()), identified, counts)


class ScreeningTest(ServiceTest):
    def completed(self, svc, token, **fields):
        sid = svc.create_search(token, **fields)["id"]
        self.assertEqual(svc.wait_for_end(token, sid)["status"], "completed")
        return sid

    def results(self, svc, token, sid, decision=None):
        papers, total = svc.all_papers(token, sid, 4, "&decision=" + decision if decision else "")
        self.assertEqual(total, len(papers), "the total counts the filtered papers")
        return papers

    def decide(self, svc, token, sid, paper_id, decision, reason=None, expect=200):
        body = {"decision": decision} if reason is None else {"decision": decision, "reason": reason}
        status, answer = svc.request("PUT", f"/search/{sid}/papers/{paper_id}/screening", body, token=token)
        self.assertEqual(status, expect, answer)
        return answer

    def screen_all(self, svc, token, sid):
        for paper_id, steps in DECISIONS.items():
            for decision, reason in steps:
                answer = self.decide(svc, token, sid, paper_id, decision, reason)["paper"]
                self.assertEqual(answer["id"], paper_id)
                if decision is None:
                    self.assertIsNone(answer["screening"])
                else:
                    self.assertEqual((answer["screening"]["decision"], answer["screening"]["reason"]),
                                     (decision, reason))
                    self.assertRegex(answer["screening"]["decided_at"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")

    def prisma(self, svc, token, sid):
        status, counts = svc.request("GET", f"/search/{sid}/prisma", token=token)
        self.assertEqual(status, 200, counts)
        check_sums(self, counts)
        return counts

    def archive(self, svc, token, sid, query=""):
        status, data = svc.request("GET", f"/search/{sid}/download{query}", token=token)
        self.assertEqual(status, 200, data)
        zf = zipfile.ZipFile(io.BytesIO(data))
        return svc.last_headers["etag"], {name: zf.read(name).decode("utf-8") for name in zf.namelist()}


class DecisionTests(ScreeningTest):
    def setUp(self):
        super().setUp()
        self.svc = self.start_service(extra=EVERY_SOURCE)
        self.token, _ = self.svc.register()
        self.sid = self.completed(self.svc, self.token)

    def test_decisions_stored_cleared_and_filtered(self):
        before = self.results(self.svc, self.token, self.sid)
        self.assertTrue(all(p["screening"] is None for p in before))
        self.screen_all(self.svc, self.token, self.sid)
        papers = self.results(self.svc, self.token, self.sid)
        self.assertEqual([p["id"] for p in papers], [p["id"] for p in before], "the order is unchanged")
        for p in papers:
            want = final(p["id"]) if p["id"] in DECISIONS else (None, None)
            got = (p["screening"]["decision"], p["screening"]["reason"]) if p["screening"] else (None, None)
            self.assertEqual(got, want, p["id"])
        for decision in ("include", "exclude", "maybe", "undecided"):
            chosen = [p for p in papers if (p["screening"] or {}).get("decision", "undecided") == decision]
            self.assertTrue(chosen, decision)
            self.assertEqual(self.results(self.svc, self.token, self.sid, decision), chosen, decision)
        # A restarted service reads the decisions back from the database.
        self.svc.stop()
        again = self.start_service(database=self.svc.database, extra=EVERY_SOURCE)
        self.assertEqual(self.results(again, self.token, self.sid), papers)

    def test_refusals(self):
        other, _ = self.svc.register()
        long_reason = "x" * 201
        cases = [  # (method, path, body or raw bytes, token, status)
            ("PUT", f"/search/{self.sid}/papers/1/screening", {"decision": "reject"}, self.token, 400),
            ("PUT", f"/search/{self.sid}/papers/1/screening", {"decision": 1}, self.token, 400),
            ("PUT", f"/search/{self.sid}/papers/1/screening", {"reason": "no decision"}, self.token, 400),
            ("PUT", f"/search/{self.sid}/papers/1/screening", {"decision": "exclude", "reason": long_reason},
             self.token, 400),
            ("PUT", f"/search/{self.sid}/papers/1/screening", {"decision": "exclude", "reason": 7}, self.token, 400),
            ("PUT", f"/search/{self.sid}/papers/1/screening", b"{not json", self.token, 400),
            ("PUT", f"/search/{self.sid}/papers/1/screening", b"[]", self.token, 400),
            ("PUT", f"/search/{self.sid}/papers/99999/screening", {"decision": "include"}, self.token, 404),
            ("PUT", f"/search/{self.sid}/papers/1/screening", {"decision": "include"}, other, 404),
            ("PUT", f"/search/{self.sid}/papers/1/screening", {"decision": "include"}, None, 401),
            ("GET", f"/search/{self.sid}/prisma", None, other, 404),
            ("GET", f"/search/{self.sid}/results?decision=rejected", None, self.token, 400),
            ("GET", f"/search/{self.sid}/results?decision=", None, self.token, 400),
            ("GET", f"/search/{self.sid}/download?decision=all", None, self.token, 400),
            ("GET", f"/search/{self.sid}/download?decision=include", None, other, 404),
        ]
        for method, path, body, token, status in cases:
            with self.subTest(method=method, path=path, body=body):
                raw = body if isinstance(body, bytes) else None
                got, answer = self.svc.request(method, path, None if raw else body, token=token, raw=raw)
                self.assertEqual(got, status, answer)
                self.assertIsInstance(answer["error"], str)
        self.assertEqual(self.decide(self.svc, self.token, self.sid, 1, "exclude", "y" * 200)["paper"]["screening"]
                         ["reason"], "y" * 200, "200 characters are allowed")
        self.assertTrue(all(p["screening"] is None for p in self.results(self.svc, self.token, self.sid)
                            if p["id"] != 1), "no refused request changed a paper")


class PrismaTests(ScreeningTest):
    def test_sums_for_a_search_whose_sources_overlap(self):
        svc = self.start_service(extra=EVERY_SOURCE)
        token, _ = svc.register()
        sid = self.completed(svc, token, num_results=10)
        status, search = svc.request("GET", f"/search/{sid}/status", token=token)
        counts = self.prisma(svc, token, sid)
        self.assertGreater(len(counts["identified"]["per_source"]), 3)
        self.assertEqual(counts["identified"]["total"], search["total_found"])
        self.assertGreater(counts["duplicates_removed"], 0, "the sources overlap")
        self.assertEqual(counts["duplicates_removed"], search["duplicates_removed"])
        self.assertGreater(counts["removed_other"], 0, "num_results left some out")
        self.assertEqual((counts["screened"], counts["undecided"]), (0, search["total_results"]))
        self.assertNotIn("citation_searching", counts)

        self.screen_all(svc, token, sid)
        counts = self.prisma(svc, token, sid)
        finals = [final(i) for i in DECISIONS]
        for decision in ("include", "exclude", "maybe"):
            key = {"include": "included", "exclude": "excluded", "maybe": "maybe"}[decision]
            self.assertEqual(counts[key], sum(d == decision for d, _ in finals), key)
        self.assertEqual(counts["exclusion_reasons"], {REASON: 2, "No reason given": 1})
        self.assertEqual(counts["undecided"], search["total_results"] - counts["screened"])

        # A search run before the service counted each source's records: the total stands alone.
        run_sql(svc.database, f"UPDATE searches SET source_counts = NULL WHERE id = {sid}")
        old = self.prisma(svc, token, sid)
        self.assertEqual(old["identified"], {"per_source": {}, "total": search["total_found"]})
        self.assertEqual({k: v for k, v in old.items() if k != "identified"},
                         {k: v for k, v in counts.items() if k != "identified"})


class CitationSearchingTests(SnowballTest):
    def test_snowballs_count_as_citation_searching(self):
        svc, token = self.start()
        parent, ids = self.parent(svc, token)
        status, counts = svc.request("GET", f"/search/{parent['id']}/prisma", token=token)
        self.assertNotIn("citation_searching", counts)
        ends = [self.finished(svc, token, parent["id"], direction=d)[1] for d in ("backward", "forward")]
        status, counts = svc.request("GET", f"/search/{parent['id']}/prisma", token=token)
        self.assertEqual(status, 200, counts)
        check_sums(self, counts)
        self.assertEqual(counts["citation_searching"],
                         {"snowballs": 2, "identified": sum(e["total_found"] for e in ends),
                          "kept": sum(e["total_results"] for e in ends)})
        self.assertGreater(counts["citation_searching"]["kept"], 0)


class ArchiveTests(ScreeningTest):
    def test_archive_carries_decisions_and_the_flow_diagram(self):
        svc = self.start_service(extra=EVERY_SOURCE)
        token, _ = svc.register()
        sid = self.completed(svc, token)
        first_etag, _ = self.archive(svc, token, sid)
        self.screen_all(svc, token, sid)
        etag, files = self.archive(svc, token, sid)
        self.assertNotEqual(etag, first_etag, "a decision makes the archive anew")
        status, _ = svc.request("GET", f"/search/{sid}/download", token=token, headers={"If-None-Match": first_etag})
        self.assertEqual(status, 200, "the old ETag no longer matches")
        papers = self.results(svc, token, sid)
        self.assertEqual(json.loads(files["papers.json"])["papers"], papers)

        rows = {int(r["id"]): r for r in csv.DictReader(io.StringIO(files["papers.csv"], newline=""))}
        ris = {i + 1: r for i, r in enumerate(ris_records(files["papers.ris"]))}
        bib = {i + 1: e for i, e in enumerate(bib_entries(files["papers.bib"]))}
        ranks = {p["id"]: i + 1 for i, p in enumerate(papers)}
        for p in papers:
            decision, reason = final(p["id"]) if p["id"] in DECISIONS else (None, None)
            with self.subTest(paper=p["id"]):
                self.assertEqual((rows[p["id"]]["decision"], rows[p["id"]]["decision_reason"]),
                                 (decision or "", reason or ""))
                note = None if decision is None else f"Screening: {decision}" + (f" ({reason})" if reason else "")
                notes = [n for n in ris[ranks[p["id"]]].get("N1", []) if n.startswith("Screening:")]
                self.assertEqual(notes, [note] if note else [])
                bib_note = bib_unescape(bib[ranks[p["id"]]].get("note", ""))
                if note:
                    self.assertTrue(bib_note.endswith(note), bib_note)
                else:
                    self.assertNotIn("Screening", bib_note)

        counts = self.prisma(svc, token, sid)
        self.check_svg(files["prisma.svg"], counts)
        self.assertIn("prisma.svg", files["manifest.txt"])
        status, svg = svc.request("GET", f"/search/{sid}/prisma?format=svg", token=token)
        self.assertEqual((status, svc.last_headers["content-type"]), (200, "image/svg+xml"))
        self.assertEqual(svg.decode("utf-8"), files["prisma.svg"], "the diagram a client saves is the archive's")
        status, _ = svc.request("GET", f"/search/{sid}/prisma?format=png", token=token)
        self.assertEqual(status, 400)

        # An archive of one decision packs only those papers, and follows the next decision.
        included = [p["id"] for p in papers if p["screening"] and p["screening"]["decision"] == "include"]
        inc_etag, inc_files = self.archive(svc, token, sid, "?decision=include")
        self.assertNotEqual(inc_etag, etag)
        self.assertEqual([int(r["id"]) for r in csv.DictReader(io.StringIO(inc_files["papers.csv"], newline=""))],
                         included)
        self.assertEqual([p["id"] for p in json.loads(inc_files["papers.json"])["papers"]], included)
        self.assertEqual(inc_files["prisma.svg"], files["prisma.svg"], "the flow counts the whole search")
        status, _ = svc.request("GET", f"/search/{sid}/download?decision=include", token=token,
                                headers={"If-None-Match": inc_etag})
        self.assertEqual(status, 304)
        undecided = self.results(svc, token, sid, "undecided")[0]["id"]
        self.decide(svc, token, sid, undecided, "include")
        _, inc_files = self.archive(svc, token, sid, "?decision=include")
        self.assertEqual([p["id"] for p in json.loads(inc_files["papers.json"])["papers"]],
                         [p["id"] for p in papers if p["id"] in included + [undecided]])
        _, excluded = self.archive(svc, token, sid, "?decision=exclude")
        self.assertEqual(sorted(p["id"] for p in json.loads(excluded["papers.json"])["papers"]), [2, 3, 6])

    def check_svg(self, text, counts):
        root = ET.fromstring(text.encode("utf-8"))
        self.assertEqual(root.tag, SVG + "svg")
        texts = [t.text for t in root.iter(SVG + "text")]
        joined = "\n".join(texts)
        for label, value in [("Records identified from databases", counts["identified"]["total"]),
                             ("Duplicate records removed", counts["duplicates_removed"]),
                             ("Records removed for other reasons", counts["removed_other"]),
                             ("Records excluded", counts["excluded"]), ("Records included", counts["included"]),
                             ("Records marked maybe", counts["maybe"]),
                             ("Records awaiting a decision", counts["undecided"])]:
            self.assertIn(f"{label} (n = {value})", texts, joined)
        for source, n in counts["identified"]["per_source"].items():
            self.assertIn(f"{source} (n = {n})", texts)
        self.assertIn(f"{REASON} (n = 2)", texts, "a reason's markup is escaped and reads back as written")
        self.assertGreaterEqual(len(list(root.iter(SVG + "rect"))), 8)
        arrows = list(root.iter(SVG + "line"))
        self.assertGreaterEqual(len(arrows), 7)
        self.assertTrue(all(a.get("marker-end") == "url(#arrow)" for a in arrows))
        self.assertIsNotNone(root.find(f"{SVG}defs/{SVG}marker[@id='arrow']"))


if __name__ == "__main__":
    unittest.main()
