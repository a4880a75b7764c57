"""Sources that fail, throttle, hang or answer in the older arXiv layout, and a restart mid-job."""
import signal
import time
import unittest

from harness import ServiceTest, fresh_database, BACKEND


class SourceFailureTests(ServiceTest):
    def run_search(self, openalex, arxiv, extra=()):
        svc = self.start_service(openalex=openalex, arxiv=arxiv,
                                 extra=["--source-timeout", "2", "--source-max-bytes", "1048576", *extra])
        token, _ = svc.register()
        search = svc.create_search(token)
        end = svc.wait_for_end(token, search["id"])
        status, body = svc.request("GET", f"/search/{search['id']}/results", token=token)
        return end, body["papers"]

    def test_failing_sources(self):
        cases = [
            ("fail", "fail", ["OpenAlex: answered with HTTP 500", "arXiv: answered with HTTP 500"]),
            ("throttle", "throttle", ["OpenAlex: rate limit reached (HTTP 429)", "arXiv: rate limit reached (HTTP 429)"]),
            ("hang", "errorfeed", ["OpenAlex: no answer within 2 seconds",
                                   "arXiv: query refused: incorrect id format for 1234.12345"]),
            ("big", "fail", ["OpenAlex: answer larger than 1048576 bytes"]),
        ]
        for openalex, arxiv, reasons in cases:
            with self.subTest(openalex=openalex, arxiv=arxiv):
                end, papers = self.run_search(openalex, arxiv)
                self.assertEqual(end["status"], "failed", end)
                self.assertEqual(end["total_results"], 0)
                self.assertIsNotNone(end["completed_at"])
                for reason in reasons:
                    self.assertIn(reason, end["error_message"])
                self.assertEqual(papers, [])

    def test_one_source_down_still_completes(self):
        cases = [
            ("ok", "throttle", 5, {"OpenAlex"}),
            ("hang", "ok", 3, {"arXiv"}),
        ]
        for openalex, arxiv, count, sources in cases:
            with self.subTest(openalex=openalex, arxiv=arxiv):
                end, papers = self.run_search(openalex, arxiv)
                self.assertEqual((end["status"], end["total_results"]), ("completed", count), end)
                self.assertEqual({p["source"] for p in papers}, sources)

    def test_older_arxiv_layout(self):
        end, papers = self.run_search("ok", "legacy")
        self.assertEqual((end["status"], end["total_found"], end["duplicates_removed"], end["total_results"]),
                         ("completed", 8, 1, 6), end)
        by_title = {p["title"]: p for p in papers}
        fet = by_title["Graphene field-effect sensors for gas detection"]
        self.assertEqual(fet["source"], "OpenAlex, arXiv")
        thz = by_title["Terahertz detection with graphene sensors"]
        self.assertEqual((thz["source"], thz["year"], thz["authors"]), ("arXiv", 2018, "Ivo Petrov"))
        self.assertEqual((thz["url"], thz["pdf_path"], thz["pdf_available"]),
                         ("http://arxiv.org/abs/1811.00042v3", "http://arxiv.org/pdf/1811.00042v3", True))
        self.assertEqual(thz["abstract"], "Room-temperature terahertz detection with graphene.")


class RestartTests(ServiceTest):
    def test_search_resumes_after_restart(self):
        # SIGTERM hands the job back at once; SIGKILL leaves it to the start-up (SQLite) or to
        # the lease running out (PostgreSQL, where other processes may share the queue).
        cases = [
            (signal.SIGTERM, "delay3000", []),
            (signal.SIGKILL, "hang", ["--job-lease", "3", "--source-timeout", "2"]),
        ]
        for sig, slow_mode, extra in cases:
            with self.subTest(signal=sig.name):
                database = fresh_database(self.tmp.name)
                first = self.start_service(database, openalex=slow_mode, arxiv=slow_mode, extra=extra)
                token, _ = first.register()
                sid = first.create_search(token)["id"]
                deadline = time.time() + 5
                while first.request("GET", f"/search/{sid}/status", token=token)[1]["status"] != "processing":
                    self.assertLess(time.time(), deadline, "search never started")
                    time.sleep(0.02)
                started = time.time()
                code = first.stop(sig)
                self.assertLess(time.time() - started, 2.5, "stopping should not wait for the sources")
                self.assertEqual(code, 0 if sig == signal.SIGTERM else -9)

                second = self.start_service(database, extra=extra)
                end = second.wait_for_end(token, sid, timeout=20)
                self.assertEqual((end["status"], end["total_results"]), ("completed", 6), end)
                status, body = second.request("GET", f"/search/{sid}/results?per_page=50", token=token)
                self.assertEqual(len(body["papers"]), 6)


class SharedQueueTests(ServiceTest):
    @unittest.skipUnless(BACKEND == "postgres", "several processes share a queue only on PostgreSQL")
    def test_two_processes_share_one_database(self):
        database = fresh_database(self.tmp.name)
        first = self.start_service(database, openalex="delay300", arxiv="delay300")
        second = self.start_service(database, openalex="delay300", arxiv="delay300")
        token, _ = first.register()
        ids = [first.create_search(token, query=f"graphene sensors {i}")["id"] for i in range(8)]
        for sid in ids:
            end = second.wait_for_end(token, sid)
            self.assertEqual((end["status"], end["total_found"], end["total_results"]), ("completed", 9, 6), end)
        # Each search was taken by exactly one worker: 8 searches ask each source 8 times.
        asked = [r for r in self.replay.requests if r["path"] == "/delay300/openalex/works"]
        self.assertEqual(len(asked), 8)


if __name__ == "__main__":
    unittest.main()
