"""Searches against what a slow network and a stalling machine do: runs that outlive their lease,
source texts a database refuses, a failure behind an empty answer."""
import unittest

from harness import ServiceTest


class ReliabilityTests(ServiceTest):
    def run_search(self, svc, **fields):
        token, _ = svc.register()
        sid = svc.create_search(token, **fields)["id"]
        end = svc.wait_for_end(token, sid, timeout=60)
        status, body = svc.request("GET", f"/search/{sid}/results?per_page=200", token=token)
        self.assertEqual(status, 200, body)
        return token, sid, end, body["papers"]

    def test_search_outliving_its_lease_keeps_its_papers(self):
        # Five OpenAlex pages started 1.1 s apart, each answered after 3.5 s: the run takes about
        # 8 s, past its 6 s lease, while the service's second worker looks every second for
        # searches whose lease ran out. Renewals come every 2 s, so a busy machine may stall the
        # run for 3 s without losing it.
        svc = self.start_service(openalex="delay3500many", arxiv="empty",
                                 extra=["--job-lease", "6", "--source-timeout", "5", "--openalex-interval", "1100"])
        before = len(self.replay.requests)
        token, sid, end, papers = self.run_search(svc, num_results=500)
        self.assertEqual((end["status"], end["total_results"], end["error_message"]), ("completed", 500, None), end)
        # One run asked for the pages: none was started beside it to rewrite its result later.
        pages = [r for r in self.replay.requests[before:] if r["source"] == "openalex"]
        self.assertEqual(len(pages), 5, [r["query"].get("page") for r in pages])
        self.assertEqual(len(papers), 200)
        self.assertEqual(svc.request("GET", f"/search/{sid}/status", token=token)[1]["total_results"], 500)

    def test_texts_a_database_refuses_are_repaired(self):
        # arXiv's entries carry a surrogate (&#xD800;), an overlong form (C0 AF) and a code point
        # beyond U+10FFFF; an OpenAlex title and abstract carry a NUL.
        svc = self.start_service(openalex="nul", arxiv="badutf8")
        token, sid, end, papers = self.run_search(svc)
        self.assertEqual((end["status"], end["error_message"]), ("completed", None), end)
        titles = [p["title"] for p in papers]
        self.assertIn("Graphene field-effect sensors for gas detection", titles)
        broken = sorted(t for t in titles if t.startswith("Broken"))
        self.assertEqual(len(broken), 3, titles)
        for paper in papers:
            for field in ("title", "abstract"):
                with self.subTest(title=paper["title"], field=field):
                    self.assertNotIn("\x00", paper[field])
                    if paper["title"].startswith("Broken"):
                        self.assertIn("\ufffd", paper[field])
        # What a user sends with a NUL is refused, not stored cut short.
        cases = [("query", "graphene\x00 sensors"), ("context", "lab\x00notes"), ("author_filter", "Ana\x00")]
        for field, text in cases:
            with self.subTest(field=field):
                status, body = svc.request("POST", "/search", {"query": "graphene sensors", field: text}, token=token)
                self.assertEqual(status, 400, body)
        status, body = svc.request("PUT", "/user/profile", {"username": "Ana\x00Lopez"}, token=token)
        self.assertEqual(status, 400, body)


if __name__ == "__main__":
    unittest.main()
