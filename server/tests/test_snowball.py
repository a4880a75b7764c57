"""Snowballs over HTTP: a completed search's papers followed through their citation links at
OpenAlex, Semantic Scholar, PubMed and Crossref, replayed from the graphs of citation_graph.py."""
import json
import unittest

import jsonschema

import citation_graph
from harness import ServiceTest, run_sql
from test_openapi import resolve
from test_searches import PAPER_KEYS


def check_schema(name, value):
    jsonschema.Draft202012Validator(resolve({"$ref": f"#/components/schemas/{name}"})).validate(value)

LINK_SOURCES = ["openalex", "semanticscholar", "pubmed", "crossref"]
SNOWBALL_KEYS = {"kind", "parent_id", "direction", "seed_count"}
LINK_KEYS = {"seed_links", "relation", "in_parent"}
W = citation_graph.SMALL.works


def title(key):
    return W[key].title


class SnowballTest(ServiceTest):
    mode = "graph"

    def start(self, modes=None, extra=()):
        svc = self.start_service(modes={**{s: self.mode for s in LINK_SOURCES}, **(modes or {})},
                                 extra=["--sources", ",".join(LINK_SOURCES), *extra])
        token, _ = svc.register()
        return svc, token

    def parent(self, svc, token, num_results=20):
        search = svc.create_search(token, num_results=num_results)
        self.assertEqual(svc.wait_for_end(token, search["id"])["status"], "completed")
        papers = self.all_papers(svc, token, search["id"])
        return search, {p["title"]: p["id"] for p in papers}

    def all_papers(self, svc, token, search_id):
        return svc.all_papers(token, search_id)[0]

    def snowball(self, svc, token, parent_id, expect=201, **body):
        status, answer = svc.request("POST", f"/search/{parent_id}/snowball", body, token=token)
        self.assertEqual(status, expect, answer)
        return answer

    def finished(self, svc, token, parent_id, **body):
        search = self.snowball(svc, token, parent_id, **body)["search"]
        end = svc.wait_for_end(token, search["id"])
        return search, end, self.all_papers(svc, token, search["id"])


class SmallGraphTests(SnowballTest):
    def setUp(self):
        super().setUp()
        self.svc, self.token = self.start()
        self.search, self.ids = self.parent(self.svc, self.token)
        self.seeds = [self.ids[title(k)] for k in ("S1", "S2", "S3", "S4")]

    def test_both_directions_merged_across_sources_and_ranked_by_links(self):
        self.assertEqual(set(self.ids), {title(k) for k in ("S1", "S2", "S3", "S4", "K")})
        search, end, papers = self.finished(self.svc, self.token, self.search["id"], direction="both",
                                            paper_ids=self.seeds)
        self.assertEqual((search["kind"], search["parent_id"], search["direction"], search["seed_count"]),
                         ("snowball", self.search["id"], "both", 4))
        self.assertEqual(search["search_query"], "References and citations of 4 papers of \u201cgraphene sensors\u201d")
        self.assertEqual((end["status"], end["source_errors"]), ("completed", {}), end)
        self.assertEqual(end["total_results"], len(papers))
        expected = [("C1", 3, "citation"), ("R1", 2, "reference"), ("R3", 2, "both"), ("R2", 1, "reference"),
                    ("C2", 1, "citation"), ("R4", 1, "reference"), ("R5", 1, "reference"), ("C3", 1, "citation"),
                    ("R6", 1, "reference")]
        self.assertEqual([(p["title"], p["seed_links"], p["relation"], p["in_parent"]) for p in papers],
                         [(title(k), n, rel, False) for k, n, rel in expected])
        for p in papers:
            self.assertEqual(set(p), PAPER_KEYS | LINK_KEYS)
            check_schema("Paper", p)
        check_schema("Search", search)
        by_title = {p["title"]: p for p in papers}
        # R1 and R4 reached through every source: one paper, each link counted once.
        for key in ("R1", "R4"):
            self.assertEqual(by_title[title(key)]["source"], "OpenAlex, Semantic Scholar, PubMed, Crossref")
        self.assertEqual(by_title[title("R4")]["doi"], "10.7000/r4")
        # Known to Crossref only by its DOI in S3's reference list, described by Crossref's DOI look-up.
        self.assertEqual((by_title[title("R6")]["source"], by_title[title("R6")]["year"]), ("Crossref", 2014))
        self.assertEqual(by_title[title("C3")]["source"], "Semantic Scholar")

        # Stored, listed and exported like any search; its parent stays a query.
        status, listed = self.svc.request("GET", "/searches", token=self.token)
        kinds = {s["id"]: s for s in listed["searches"]}
        self.assertEqual(SNOWBALL_KEYS - set(kinds[search["id"]]), set())
        self.assertEqual(kinds[self.search["id"]]["kind"], "query")
        check_schema("SearchList", listed)
        self.assertFalse(SNOWBALL_KEYS - {"kind"} & set(kinds[self.search["id"]]))
        status, exported = self.svc.request("GET", f"/search/{search['id']}/export?format=json", token=self.token)
        self.assertEqual(status, 200)
        status, _ = self.svc.request("GET", f"/search/{search['id']}/download", token=self.token)
        self.assertEqual(status, 200)

    def test_directions_seeds_and_known_papers(self):
        cases = [
            ({"direction": "backward"}, "References of 4 papers",
             {"R1": (2, "reference"), "R3": (1, "reference"), "R2": (1, "reference"), "R4": (1, "reference"),
              "R5": (1, "reference"), "R6": (1, "reference")}),
            ({"direction": "forward"}, "Papers citing 4 papers",
             {"C1": (3, "citation"), "R3": (1, "citation"), "C2": (1, "citation"), "C3": (1, "citation")}),
            ({"direction": "backward", "include_known": True}, "References of 4 papers",
             {"R1": (2, "reference"), "R3": (1, "reference"), "R2": (1, "reference"), "R4": (1, "reference"),
              "R5": (1, "reference"), "R6": (1, "reference"), "K": (1, "reference")}),
            ({"direction": "forward", "paper_ids": ["S4"]}, "Papers citing 1 paper", {"C3": (1, "citation")}),
            # The parent's K and S2 are cited by S1: K is known, S2 a seed, neither is a result.
            ({"direction": "backward", "paper_ids": ["S1"]}, "References of 1 paper",
             {"R1": (1, "reference"), "R2": (1, "reference")}),
        ]
        for body, described, expected in cases:
            with self.subTest(body=body):
                body = {**body, "paper_ids": [self.ids[title(k)] for k in body.get("paper_ids", ["S1", "S2", "S3", "S4"])]}
                search, end, papers = self.finished(self.svc, self.token, self.search["id"], **body)
                self.assertEqual(search["search_query"], described + " of \u201cgraphene sensors\u201d")
                self.assertEqual(end["status"], "completed", end)
                got = {p["title"]: (p["seed_links"], p["relation"]) for p in papers}
                self.assertEqual(got, {title(k): v for k, v in expected.items()})
                self.assertEqual({p["title"] for p in papers if p["in_parent"]},
                                 {title("K")} if body.get("include_known") else set())
                links = [(-p["seed_links"], -(p["citations"] or 0), -(p["year"] or 0)) for p in papers]
                self.assertEqual(links, sorted(links))

    def test_refusals(self):
        other, _ = self.svc.register()
        sid = self.search["id"]
        pending = self.svc.create_search(self.token, query="another query")
        self.svc.wait_for_end(self.token, pending["id"])
        run_sql(self.svc.database, f"UPDATE searches SET status = 'failed' WHERE id = {pending['id']}")
        cases = [
            (sid, {}, 400, "'direction' is required"),
            (sid, {"direction": "sideways"}, 400, "'direction' must be backward, forward or both"),
            (sid, {"direction": "both", "num_results": 9}, 400, "num_results must be between 10 and 2000"),
            (sid, {"direction": "both", "num_results": 2001}, 400, "num_results must be between 10 and 2000"),
            (sid, {"direction": "both", "paper_ids": "1,2"}, 400, "'paper_ids' must be an array"),
            (sid, {"direction": "both", "paper_ids": [0]}, 400, "'paper_ids' must be an array"),
            (sid, {"direction": "both", "include_known": "yes"}, 400, "'include_known' must be true or false"),
            (sid, [1], 400, "Request body must be a JSON object"),
            (999999, {"direction": "both"}, 404, "Search not found"),
            (sid, {"direction": "both", "paper_ids": [self.seeds[0], 777, 778]}, 422, "Unknown paper ids: 777, 778"),
            (pending["id"], {"direction": "both"}, 422, "Only a completed search can be snowballed; this search is failed"),
        ]
        for parent, body, status, text in cases:
            with self.subTest(parent=parent, body=body):
                answer = self.raw(parent, body, status)
                self.assertEqual(set(answer), {"error"})
                self.assertIn(text, answer["error"])
        # Another user's search is missing to everyone else.
        self.assertEqual(self.snowball(self.svc, other, sid, expect=404, direction="both"), {"error": "Search not found"})

    def raw(self, parent, body, status):
        got, answer = self.svc.request("POST", f"/search/{parent}/snowball", body, token=self.token)
        self.assertEqual(got, status, answer)
        return answer

    def test_a_failing_source_is_named_and_only_no_delivery_fails(self):
        svc, token = self.start(modes={"semanticscholar": "scripted"})
        self.replay.script("semanticscholar", ["graph", "fail"])
        search, ids = self.parent(svc, token)
        seeds = {k: ids[title(k)] for k in ("S1", "S2", "S3", "S4")}
        _, end, papers = self.finished(svc, token, search["id"], direction="both", paper_ids=list(seeds.values()))
        self.assertEqual(end["status"], "completed", end)
        self.assertEqual(list(end["source_errors"]), ["Semantic Scholar"])
        got = {p["title"] for p in papers}
        self.assertIn(title("R1"), got)
        self.assertFalse({title("R5"), title("C3")} & got, "known to Semantic Scholar alone")
        # S4's links are known to Semantic Scholar alone: nothing delivered, and a source failed.
        _, end, _ = self.finished(svc, token, search["id"], direction="both", paper_ids=[seeds["S4"]])
        self.assertEqual((end["status"], list(end["source_errors"])), ("failed", ["Semantic Scholar"]), end)
        self.assertIn("Semantic Scholar", end["error_message"])

    def test_counts_as_one_search_once_per_key(self):
        svc, token = self.start(extra=["--free-searches-per-day", "2"])
        search, _ = self.parent(svc, token)
        key = {"Idempotency-Key": "snow-1"}
        path = f"/search/{search['id']}/snowball"
        first = svc.request("POST", path, {"direction": "forward"}, token=token, headers=key)
        again = svc.request("POST", path, {"direction": "forward"}, token=token, headers=key)
        self.assertEqual((first[0], again), (201, first))
        self.assertEqual(svc.last_headers.get("idempotent-replayed"), "true")
        status, profile = svc.request("GET", "/user/profile", token=token)
        self.assertEqual(profile["user"]["free_searches_today"], 0)
        status, refused = svc.request("POST", path, {"direction": "backward"}, token=token)
        self.assertEqual(status, 429, refused)
        self.assertIn("Daily limit of 2 free searches reached", refused["error"])
        status, listed = svc.request("GET", "/searches", token=token)
        self.assertEqual(listed["total"], 2)


class WideGraphTests(SnowballTest):
    mode = "widegraph"

    def test_requests_are_batched_within_short_addresses(self):
        svc, token = self.start()
        search, ids = self.parent(svc, token, num_results=250)
        self.assertEqual(len(ids), 250)
        refused = self.snowball(svc, token, search["id"], expect=422, direction="both")
        self.assertEqual(refused["error"], "A snowball follows at most 200 papers; 250 were given")

        graph = citation_graph.graph_for("widegraph")
        seeds = [f"P{i}" for i in range(120)]
        first = len(self.replay.requests)
        snowball, end, papers = self.finished(svc, token, search["id"], direction="both", num_results=2000,
                                              paper_ids=[ids[graph.works[k].title] for k in seeds])
        self.assertEqual((end["status"], end["source_errors"]), ("completed", {}), end)
        links = {}
        for k in seeds:
            for cited in graph.works[k].cites:
                links.setdefault(cited, set()).add(k)
            for citing in graph.cited_by[k]:
                links.setdefault(citing, set()).add(k)
        expected = {graph.works[key].title: len(s) for key, s in links.items() if not key.startswith("P")}
        self.assertGreater(len(expected), 900)
        self.assertEqual({p["title"]: p["seed_links"] for p in papers}, expected)

        asked = self.replay.requests[first:]
        sizes = {}
        for r in asked:
            self.assertLess(len(r["target"]) + len("http://127.0.0.1:65535"), 4096, r["target"][:200])
            count = citation_graph.filter_values(r["target"])
            if r["method"] == "POST":
                count = len(json.loads(r["body"])["ids"])
            sizes.setdefault((r["source"], r["endpoint"]), []).append(count)
        for (source, endpoint), counts in sizes.items():
            with self.subTest(source=source, endpoint=endpoint):
                self.assertLessEqual(max(counts), 50, counts)
        # 120 seeds and their 1,000-odd references take several full batches at each source.
        for source, endpoint in (("openalex", "works"), ("semanticscholar", "batch"), ("pubmed", "elink"),
                                 ("pubmed", "efetch"), ("crossref", "works")):
            self.assertEqual(max(sizes[(source, endpoint)]), 50, (source, endpoint))
            self.assertGreater(len(sizes[(source, endpoint)]), 2, (source, endpoint))


if __name__ == "__main__":
    unittest.main()
