"""Searches over HTTP: the full run against replayed sources, isolation, quota, lists, bad input."""
import unittest

from harness import ServiceTest

SEARCH_KINDS = {
    "id": int, "search_query": str, "search_context": (str, type(None)), "researcher_names": (str, type(None)),
    "year_start": (int, type(None)), "year_end": (int, type(None)), "num_results": int, "status": str,
    "total_results": int, "total_found": int, "duplicates_removed": int, "author_filter": (str, type(None)),
    "min_citations": (int, type(None)), "exclude_keywords": (str, type(None)), "created_at": str,
    "completed_at": (str, type(None)), "error_message": (str, type(None)), "source_errors": dict, "kind": str,
    "sources": list, "alert": type(None), "new_results": int, "updating": bool,
}
PAPER_KEYS = {"title", "authors", "year", "citations", "source", "abstract", "url", "venue", "doi", "pdf_path",
              "pdf_available", "quality_score", "relevance_score", "id", "openalex_id", "pmid", "arxiv_id", "s2_id",
              "screening", "new", "first_seen_at"}


class SearchTests(ServiceTest):
    def setUp(self):
        super().setUp()
        self.svc = self.start_service()
        self.token, _ = self.svc.register()

    def papers(self, search_id, token=None, page=1, per_page=50):
        status, body = self.svc.request("GET", f"/search/{search_id}/results?page={page}&per_page={per_page}",
                                        token=token or self.token)
        self.assertEqual(status, 200, body)
        return body["papers"]

    def test_search_completes_with_duplicates_merged(self):
        search = self.svc.create_search(self.token)
        self.assertEqual(set(search), set(SEARCH_KINDS))
        for key, kind in SEARCH_KINDS.items():
            self.assertIsInstance(search[key], kind, key)
        self.assertEqual(search["status"], "pending")

        end = self.svc.wait_for_end(self.token, search["id"])
        self.assertEqual(end["status"], "completed", end)
        self.assertIsNotNone(end["completed_at"])
        self.assertIsNone(end["error_message"])
        self.assertEqual(end["source_errors"], {})
        # 6 OpenAlex + 3 arXiv answers; one pair shares a DOI (in different case), one pair only
        # title, year and first author; one OpenAlex paper is from 2017, outside the years asked.
        self.assertEqual((end["total_found"], end["duplicates_removed"], end["total_results"]), (9, 2, 6))

        status, listed = self.svc.request("GET", "/searches", token=self.token)
        record = next(s for s in listed["searches"] if s["id"] == search["id"])
        self.assertEqual(set(record), set(SEARCH_KINDS))
        for key, kind in SEARCH_KINDS.items():
            self.assertIsInstance(record[key], kind, key)
        self.assertEqual({k: record[k] for k in end}, end)

        papers = self.papers(search["id"])
        self.assertEqual(len(papers), 6)
        for p in papers:
            self.assertEqual(set(p), PAPER_KEYS)
            self.assertIsInstance(p["relevance_score"], float)
        scores = [p["relevance_score"] for p in papers]
        self.assertEqual(scores, sorted(scores, reverse=True))
        by_title = {p["title"].lower(): p for p in papers}
        fet = by_title["graphene field-effect sensors for gas detection"]
        self.assertEqual(fet["source"], "OpenAlex, arXiv")
        self.assertEqual((fet["doi"], fet["year"], fet["citations"]), ("10.1000/graphene.2019.001", 2019, 120))
        self.assertEqual(fet["authors"], "Ana López, Ben Kim")
        self.assertTrue(fet["pdf_available"])
        self.assertEqual(by_title["deep learning for graphene sensor calibration"]["source"], "OpenAlex, arXiv")
        plasmonic = by_title["graphene plasmonic sensors beyond the diffraction limit"]
        self.assertEqual((plasmonic["source"], plasmonic["citations"]), ("arXiv", None))
        self.assertEqual(plasmonic["url"], "https://arxiv.org/abs/2403.09999v1")
        self.assertNotIn("graphene oxide humidity sensors: a review", by_title)

        # Pages follow the same order and end cleanly.
        self.assertEqual(self.papers(search["id"], page=1, per_page=4) + self.papers(search["id"], page=2, per_page=4), papers)
        self.assertEqual(self.papers(search["id"], page=3, per_page=4), [])

        # The adapters asked for what the search said.
        oa = [r for r in self.replay.requests if r["path"].endswith("/openalex/works")][-1]["query"]
        self.assertEqual(oa["search"], ["graphene sensors"])
        self.assertEqual(oa["filter"], ["publication_year:2018-2026"])
        ax = [r for r in self.replay.requests if r["path"].endswith("/arxiv/query")][-1]["query"]
        self.assertIn("submittedDate:[201801010000 TO 202612312359]", ax["search_query"][0])

    def test_filters(self):
        cases = [
            ({"min_citations": 40}, {"graphene field-effect sensors for gas detection",
                                     "flexible graphene electrodes for wearable biosensing"}),
            ({"exclude_keywords": "retracted, plasmonic"}, {"graphene field-effect sensors for gas detection",
                                                           "flexible graphene electrodes for wearable biosensing",
                                                           "deep learning for graphene sensor calibration",
                                                           "quantum sensing with graphene nanoribbons"}),
            ({"author_filter": "wei chen"}, {"deep learning for graphene sensor calibration"}),
            # One folding of text: accents and case beyond ASCII do not keep a name or a word apart.
            ({"author_filter": "Lopez"}, {"graphene field-effect sensors for gas detection"}),
            ({"author_filter": "ANA L\u00d3PEZ"}, {"graphene field-effect sensors for gas detection"}),
            ({"exclude_keywords": "plasm\u00f3nic, RETRACTED"}, {"graphene field-effect sensors for gas detection",
                                                                  "flexible graphene electrodes for wearable biosensing",
                                                                  "deep learning for graphene sensor calibration",
                                                                  "quantum sensing with graphene nanoribbons"}),
            ({"year_start": 2022, "year_end": 2024}, {"quantum sensing with graphene nanoribbons",
                                                     "graphene sensors in a retracted study",
                                                     "graphene plasmonic sensors beyond the diffraction limit"}),
            ({"num_results": 10, "year_start": 2010}, None),
        ]
        for fields, titles in cases:
            with self.subTest(fields=fields):
                search = self.svc.create_search(self.token, **fields)
                end = self.svc.wait_for_end(self.token, search["id"])
                self.assertEqual(end["status"], "completed", end)
                got = {p["title"].lower() for p in self.papers(search["id"])}
                if titles is None:
                    self.assertEqual(len(got), 7)  # every unique paper, the 2017 review included
                else:
                    self.assertEqual(got, titles)

    def test_researcher_names_rank_with_or_without_accents(self):
        def relevance(**fields):
            search = self.svc.create_search(self.token, **fields)
            self.assertEqual(self.svc.wait_for_end(self.token, search["id"])["status"], "completed")
            return {p["title"].lower(): p["relevance_score"] for p in self.papers(search["id"])}

        plain = relevance()
        fet = "graphene field-effect sensors for gas detection"
        accented = relevance(researcher_names="Ana L\u00f3pez")
        self.assertGreater(accented[fet], plain[fet])
        for name in ("Ana Lopez", "ANA L\u00d3PEZ"):
            with self.subTest(name=name):
                self.assertEqual(relevance(researcher_names=name), accented)

    def test_other_users_searches_are_not_found(self):
        search = self.svc.create_search(self.token)
        self.svc.wait_for_end(self.token, search["id"])
        other, _ = self.svc.register()
        sid = search["id"]
        routes = [("GET", f"/search/{sid}/status"), ("GET", f"/search/{sid}/results"),
                  ("GET", f"/search/{sid}/download"), ("DELETE", f"/search/{sid}")]
        for method, path in routes:
            with self.subTest(method=method, path=path):
                mine = self.svc.request(method, path.replace(str(sid), "999999"), token=other)
                theirs = self.svc.request(method, path, token=other)
                self.assertEqual(theirs, mine)
                self.assertEqual(theirs, (404, {"error": "Search not found"}))
        status, listed = self.svc.request("GET", "/searches", token=other)
        self.assertEqual((status, listed["searches"], listed["total"]), (200, [], 0))
        # The owner still has it.
        self.assertEqual(self.svc.request("GET", f"/search/{sid}/status", token=self.token)[0], 200)

    def test_texts_come_back_as_sent(self):
        fields = {"query": 'graphene "FET" back\\slash\ttab \u00e9\u4e2d \U0001F600',
                  "context": "line one\nline two \u0001", "researcher_names": "Ana L\u00f3pez, O'Brien",
                  "author_filter": "L\u00f3pez", "exclude_keywords": "</script>, {x}", "min_citations": 0}
        created = self.svc.create_search(self.token, **fields)
        status, listed = self.svc.request("GET", "/searches", token=self.token)
        moving = {"status", "total_results", "total_found", "duplicates_removed", "completed_at", "error_message",
                  "sources"}
        self.assertEqual({k: v for k, v in listed["searches"][0].items() if k not in moving},
                         {k: v for k, v in created.items() if k not in moving})
        self.assertEqual(created["search_query"], fields["query"])
        self.assertEqual(created["search_context"], fields["context"])
        self.assertEqual(created["min_citations"], 0)

    def test_list_filter_sort_and_delete(self):
        ids = [self.svc.create_search(self.token, query=f"graphene sensors {i}")["id"] for i in range(3)]
        for i in ids:
            self.svc.wait_for_end(self.token, i)
        status, body = self.svc.request("GET", "/searches?page=1&per_page=2&sort=newest", token=self.token)
        self.assertEqual([s["id"] for s in body["searches"]], [ids[2], ids[1]])
        self.assertEqual(body["total"], 3)
        status, body = self.svc.request("GET", "/searches?page=2&per_page=2&sort=newest", token=self.token)
        self.assertEqual(([s["id"] for s in body["searches"]], body["total"]), ([ids[0]], 3))
        status, body = self.svc.request("GET", "/searches?page=5&per_page=2", token=self.token)
        self.assertEqual((body["searches"], body["total"], body["page"]), ([], 3, 5))
        status, body = self.svc.request("GET", "/searches?sort=oldest", token=self.token)
        self.assertEqual([s["id"] for s in body["searches"]], ids)
        for st, expected in (("completed", ids[::-1]), ("failed", []), ("pending", [])):
            status, body = self.svc.request("GET", f"/searches?page=1&per_page=20&sort=newest&status={st}", token=self.token)
            self.assertEqual([s["id"] for s in body["searches"]], expected, st)

        status, body = self.svc.request("DELETE", f"/search/{ids[1]}", token=self.token)
        self.assertEqual((status, body), (200, {"message": "Search deleted"}))
        self.assertEqual(self.svc.request("GET", f"/search/{ids[1]}/results", token=self.token)[0], 404)
        self.assertEqual(self.svc.request("DELETE", f"/search/{ids[1]}", token=self.token)[0], 404)
        status, stats = self.svc.request("GET", "/user/stats", token=self.token)
        self.assertEqual((stats["total_searches"], stats["completed_searches"], stats["total_papers_found"]), (2, 2, 12))
        self.assertEqual(stats["free_searches_remaining"], 97)  # a deleted search still counts

    def test_bad_input(self):
        sid = self.svc.create_search(self.token)["id"]
        base = {"query": "graphene", "year_start": 2018, "year_end": 2026, "num_results": 20}
        bodies = [
            {**base, "query": "  ab  "}, {**base, "query": "x" * 501}, {**base, "query": 42},
            {k: v for k, v in base.items() if k != "query"},
            {**base, "year_start": 1899}, {**base, "year_end": 3000}, {**base, "year_start": 2020, "year_end": 2019},
            {**base, "year_start": "2018"}, {**base, "year_start": 2018.0}, {**base, "num_results": 9},
            {**base, "num_results": 501}, {**base, "num_results": True}, {**base, "min_citations": -5},
            {**base, "context": ["a"]}, {**base, "author_filter": "x" * 201}, {**base, "exclude_keywords": 3},
        ]
        for body in bodies:
            with self.subTest(body=str(body)[:80]):
                status, answer = self.svc.request("POST", "/search", body, token=self.token)
                self.assertEqual(status, 400, answer)
                self.assertIsInstance(answer["error"], str)
        queries = [
            f"/searches?page=0", f"/searches?page=-1", f"/searches?per_page=0", f"/searches?per_page=101",
            f"/searches?page=abc", f"/searches?status=done", f"/searches?sort=best",
            f"/search/{sid}/results?page=-2", f"/search/{sid}/results?per_page=100000",
        ]
        for path in queries:
            with self.subTest(path=path):
                status, answer = self.svc.request("GET", path, token=self.token)
                self.assertEqual(status, 400, answer)
                self.assertIsInstance(answer["error"], str)
        for path in ("/search/abc/status", "/search/-1/status", "/search/99999999999999999999/status"):
            with self.subTest(path=path):
                self.assertEqual(self.svc.request("GET", path, token=self.token)[0], 404)


class QuotaTests(ServiceTest):
    def test_free_searches_run_out(self):
        svc = self.start_service(extra=["--free-searches-per-day", "2"])
        token, user = svc.register()
        self.assertEqual(user["free_searches_today"], 2)
        svc.create_search(token)
        svc.create_search(token)
        status, body = svc.request("POST", "/search", {"query": "graphene", "num_results": 10}, token=token)
        self.assertEqual(status, 429)
        self.assertIn("limit", body["error"])
        status, profile = svc.request("GET", "/user/profile", token=token)
        self.assertEqual(profile["user"]["free_searches_today"], 0)
        status, stats = svc.request("GET", "/user/stats", token=token)
        self.assertEqual((stats["free_searches_remaining"], stats["total_searches"]), (0, 2))
        # Bad input does not use up a free search, and another user has their own quota.
        other, _ = svc.register()
        svc.request("POST", "/search", {"query": "ab"}, token=other)
        self.assertEqual(svc.request("GET", "/user/stats", token=other)[1]["free_searches_remaining"], 2)


if __name__ == "__main__":
    unittest.main()
