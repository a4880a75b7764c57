"""Searches against what a slow network and a stalling machine do: runs that outlive their lease,
source texts a database refuses, a failure behind an empty answer."""
import signal
import time
import unittest

from harness import BACKEND, ServiceTest, fresh_database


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

    @unittest.skipUnless(BACKEND == "postgres", "several processes share a queue only on PostgreSQL")
    def test_stalled_process_loses_its_search_to_another_and_writes_nothing_after(self):
        # A process stops mid-run (a paused machine) for longer than its lease; a second process
        # takes the search up and completes it. When the first wakes, its answers are in, but
        # every write it tries is refused: the second run's result stays whole.
        database = fresh_database(self.tmp.name)
        lease = ["--job-lease", "6", "--source-timeout", "5", "--openalex-interval", "1100"]
        first = self.start_service(database, openalex="delay3500many", arxiv="empty", extra=lease)
        token, _ = first.register()
        before = len(self.replay.requests)
        sid = first.create_search(token, num_results=500)["id"]
        deadline = time.time() + 30
        while not any(r["source"] == "openalex" for r in self.replay.requests[before:]):
            self.assertLess(time.time(), deadline, "the first process never asked OpenAlex")
            time.sleep(0.05)
        first.proc.send_signal(signal.SIGSTOP)
        try:
            second = self.start_service(database, openalex="delay3500many", arxiv="empty", extra=lease)
            end = second.wait_for_end(token, sid, timeout=90)
        finally:
            first.proc.send_signal(signal.SIGCONT)
        self.assertEqual((end["status"], end["total_results"], end["error_message"]), ("completed", 500, None), end)
        deadline = time.time() + 60
        while "no longer held by this run" not in first.read_log():
            self.assertLess(time.time(), deadline, first.read_log())
            time.sleep(0.1)
        status, after = second.request("GET", f"/search/{sid}/status", token=token)
        self.assertEqual((status, after["status"], after["total_results"]), (200, "completed", 500), after)
        status, body = second.request("GET", f"/search/{sid}/results?per_page=200", token=token)
        self.assertEqual((status, len(body["papers"])), (200, 200), body)
        self.assertNotIn(f"search {sid} completed", first.read_log())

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
