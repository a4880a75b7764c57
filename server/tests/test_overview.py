"""A search's overview (its papers summed up per year, source, venue, author and citations) and
the sources' progress in its status, over HTTP on the real binary, against replayed sources."""
import time
import unittest

from harness import ServiceTest
from test_snowball import check_schema

OA, S2 = "OpenAlex", "Semantic Scholar"

# What overview_corpus.py's papers sum up to, counted by hand from its table.
EXPECTED = {
    "papers": 8,
    "years": {"2019": 1, "2020": 2, "2021": 2, "2022": 2, "unknown": 1},
    "sources": {"per_source": {OA: 6, S2: 5},
                "combinations": [{"sources": [OA], "papers": 3}, {"sources": [OA, S2], "papers": 3},
                                 {"sources": [S2], "papers": 2}]},
    # "NATURE PHYSICS" and "sensors and actuators b" fold into the spellings most papers carry
    # (a tie goes to the first in code order).
    "venues": [{"name": "Nature Physics", "papers": 4}, {"name": "Sensors and Actuators B", "papers": 2},
               {"name": "Nano Letters", "papers": 1}],
    # "Jose Lopez" and "ANNA BERG" are the same authors; ties in the order of the folded names.
    "authors": [{"name": "Anna Berg", "papers": 3}, {"name": "Chen Wei", "papers": 3},
                {"name": "José López", "papers": 3}, {"name": "Olu Ade", "papers": 2}],
    # Counts 0, 3, 7, 10, 25, 100; quartiles interpolated at (n - 1) * p.
    "citations": {"min": 0, "q1": 4.0, "median": 8.5, "q3": 21.25, "max": 100, "missing": 2},
    "open_access": 4,
}


class OverviewTests(ServiceTest):
    def setUp(self):
        super().setUp()
        self.svc = self.start_service(modes={"openalex": "overview", "semanticscholar": "overview"},
                                      extra=["--sources", "openalex,semanticscholar"])
        self.token, _ = self.svc.register()

    def completed(self, token):
        search = self.svc.create_search(token, year_start=None, year_end=None)
        end = self.svc.wait_for_end(token, search["id"])
        self.assertEqual((end["status"], end["source_errors"]), ("completed", {}), end)
        return search["id"]

    def test_overview_of_papers_with_known_overlaps(self):
        sid = self.completed(self.token)
        status, body = self.svc.request("GET", f"/search/{sid}/overview", token=self.token)
        self.assertEqual(status, 200, body)
        check_schema("Overview", body)
        self.assertEqual(body, EXPECTED)
        status, results = self.svc.request("GET", f"/search/{sid}/results?per_page=200", token=self.token)
        self.assertEqual(results["total"], EXPECTED["papers"], "the overview counts the papers the results hold")

    def test_an_empty_search_and_refusals(self):
        sid = self.completed(self.token)
        other, _ = self.svc.register()
        # A search of another user, one that does not exist and no token at all.
        for token, search_id, expect in ((other, sid, 404), (self.token, sid + 1000, 404), (None, sid, 401),
                                         ("not-a-token", sid, 401)):
            with self.subTest(token=token, search_id=search_id):
                status, body = self.svc.request("GET", f"/search/{search_id}/overview", token=token)
                self.assertEqual(status, expect, body)
                self.assertNotIn("years", body)
        # Sources that find nothing: every count is zero and no quartile is made up.
        empty = self.start_service(modes={"openalex": "empty", "semanticscholar": "empty"},
                                   extra=["--sources", "openalex,semanticscholar"])
        token, _ = empty.register()
        search = empty.create_search(token)
        empty.wait_for_end(token, search["id"])
        status, body = empty.request("GET", f"/search/{search['id']}/overview", token=token)
        self.assertEqual(status, 200, body)
        self.assertEqual((body["papers"], body["years"], body["venues"], body["open_access"]), (0, {}, [], 0))
        check_schema("Overview", body)
        self.assertEqual(body["citations"],
                         {"min": None, "q1": None, "median": None, "q3": None, "max": None, "missing": 0})


class SourceProgressTests(ServiceTest):
    def states(self, svc, token, search_id):
        status, body = svc.request("GET", f"/search/{search_id}/status", token=token)
        self.assertEqual(status, 200, body)
        check_schema("SearchStatus", body)
        return {s["name"]: (s["state"], s["found"]) for s in body["sources"]}, body

    def wait_for(self, svc, token, search_id, done, timeout=20):
        """Polls the status until `done(states)` holds; returns the states seen last."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            states, _ = self.states(svc, token, search_id)
            if done(states):
                return states
            time.sleep(0.05)
        self.fail(f"search {search_id}: sources never reached the expected states: {states}")

    def test_sources_answer_one_by_one_while_one_is_held_back(self):
        self.replay.hold("openalex")
        svc = self.start_service(modes={"openalex": "heldoverview", "semanticscholar": "overview", "arxiv": "fail"},
                                 extra=["--sources", "openalex,semanticscholar,arxiv", "--max-running-per-user", "1"])
        token, _ = svc.register()
        try:
            first = svc.create_search(token, year_start=None, year_end=None)
            self.assertEqual([(s["name"], s["state"], s["found"]) for s in first["sources"]],
                             [(OA, "waiting", 0), (S2, "waiting", 0), ("arXiv", "waiting", 0)])
            # Semantic Scholar has answered and arXiv failed while OpenAlex is still being asked.
            states = self.wait_for(svc, token, first["id"],
                                   lambda s: s[S2][0] == "done" and s["arXiv"][0] == "failed")
            self.assertEqual(states, {OA: ("asking", 0), S2: ("done", 5), "arXiv": ("failed", 0)})
            _, body = self.states(svc, token, first["id"])
            self.assertEqual(body["status"], "processing")
            # The user's second search waits its turn: none of its sources was asked yet.
            second = svc.create_search(token, year_start=None, year_end=None)
            states, body = self.states(svc, token, second["id"])
            self.assertEqual((body["status"], states),
                             ("pending", {OA: ("waiting", 0), S2: ("waiting", 0), "arXiv": ("waiting", 0)}))
            status, listing = svc.request("GET", "/searches", token=token)
            self.assertEqual({s["id"]: [x["state"] for x in s["sources"]] for s in listing["searches"]},
                             {first["id"]: ["asking", "done", "failed"], second["id"]: ["waiting"] * 3})
        finally:
            self.replay.release("openalex")
        end = svc.wait_for_end(token, first["id"])
        self.assertEqual(end["status"], "completed", end)
        self.assertEqual([(s["name"], s["state"], s["found"]) for s in end["sources"]],
                         [(OA, "done", 6), (S2, "done", 5), ("arXiv", "failed", 0)])
        self.assertEqual(svc.wait_for_end(token, second["id"])["status"], "completed")


if __name__ == "__main__":
    unittest.main()
