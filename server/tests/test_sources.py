"""Sources that fail, throttle, hang or answer in the older arXiv layout, a search across every
source, pacing, the shared answer cache, the sources' states, and a restart mid-job."""
import base64
import glob
import os
import signal
import time
import unittest

from harness import (CONTACT, CORE_KEY, EVERY_SOURCE, SEARCH_SOURCES, ServiceTest, fresh_database, run_sql, BACKEND)
from replay_server import recorded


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
        # A search fails when no source delivered a paper and at least one failed; the message
        # names every failure, and source_errors holds each reason by source.
        daily = "rate limit reached (HTTP 429); it asks for a wait of 43200 s, longer than the 2 s time-out"
        cases = [
            ("fail", "fail", {"OpenAlex": "answered with HTTP 500", "arXiv": "answered with HTTP 500"}),
            ("throttle", "throttle", {"OpenAlex": daily, "arXiv": "rate limit reached (HTTP 429)"}),
            ("hang", "errorfeed", {"OpenAlex": "no answer within 2 seconds",
                                   "arXiv": "query refused: incorrect id format for 1234.12345"}),
            ("big", "fail", {"OpenAlex": "answer larger than 1048576 bytes", "arXiv": "answered with HTTP 500"}),
            ("empty", "fail", {"arXiv": "answered with HTTP 500"}),
            ("fail", "empty", {"OpenAlex": "answered with HTTP 500"}),
        ]
        for openalex, arxiv, errors in cases:
            with self.subTest(openalex=openalex, arxiv=arxiv):
                end, papers = self.run_search(openalex, arxiv)
                self.assertEqual(end["status"], "failed", end)
                self.assertEqual(end["total_results"], 0)
                self.assertIsNotNone(end["completed_at"])
                self.assertEqual(end["source_errors"], errors)
                for name, reason in errors.items():
                    self.assertIn(f"{name}: {reason}", end["error_message"])
                self.assertEqual(papers, [])

    def test_partial_answers_complete(self):
        cases = [
            ("ok", "throttle", 5, {"OpenAlex"}, {"arXiv": "rate limit reached (HTTP 429)"}),
            ("hang", "ok", 3, {"arXiv"}, {"OpenAlex": "no answer within 2 seconds"}),
            ("empty", "empty", 0, set(), {}),  # nothing failed: an honest empty result
        ]
        for openalex, arxiv, count, sources, errors in cases:
            with self.subTest(openalex=openalex, arxiv=arxiv):
                end, papers = self.run_search(openalex, arxiv)
                self.assertEqual((end["status"], end["total_results"], end["error_message"]), ("completed", count, None), end)
                self.assertEqual(end["source_errors"], errors)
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


    def test_long_reasons_are_cut(self):
        # A source may put any text in its refusal; the reason kept with the search stays short,
        # whole characters only, on the status and on the list page alike.
        svc = self.start_service(arxiv="longerror")
        token, _ = svc.register()
        end = svc.wait_for_end(token, svc.create_search(token)["id"])
        self.assertEqual(end["status"], "completed", end)
        reason = end["source_errors"]["arXiv"]
        self.assertTrue(reason.startswith("query refused: !\u00e9\u00e9\u00e9"), reason[:40])
        self.assertLessEqual(len(reason.encode()), 300)
        self.assertTrue(reason.endswith("\u00e9\u2026"), reason[-10:])
        listed = svc.request("GET", "/searches", token=token)[1]["searches"][0]
        self.assertEqual(listed["source_errors"], {"arXiv": reason})
        # Every source failing: the search's message names them all, each reason cut alike.
        svc = self.start_service(openalex="fail", arxiv="longerror")
        token, _ = svc.register()
        end = svc.wait_for_end(token, svc.create_search(token)["id"])
        self.assertEqual(end["status"], "failed", end)
        self.assertIn("arXiv: " + reason, end["error_message"])
        self.assertLess(len(end["error_message"].encode()), 500)


class EverySourceTests(ServiceTest):
    def test_search_across_every_source(self):
        # arXiv slow, PubMed throttled once with a Retry-After, CORE failing, the rest healthy.
        self.replay.script("pubmed", ["retry", "ok"])
        svc = self.start_service(modes={"arxiv": "delay1500", "pubmed": "scripted", "core": "fail"},
                                 extra=[*EVERY_SOURCE, "--source-timeout", "5"])
        token, _ = svc.register()
        sid = svc.create_search(token)["id"]
        end = svc.wait_for_end(token, sid, timeout=30)
        self.assertEqual((end["status"], end["error_message"]), ("completed", None), end)
        self.assertEqual(end["source_errors"], {"CORE": "answered with HTTP 500"})
        listed = svc.request("GET", "/searches", token=token)[1]["searches"][0]
        self.assertEqual(listed["source_errors"], {"CORE": "answered with HTTP 500"})
        # 6 OpenAlex + 3 Semantic Scholar + 2 PubMed + 3 arXiv + 2 Crossref; the 2017 review is
        # outside the years asked.
        self.assertEqual((end["total_found"], end["total_results"]), (16, 9), end)

        papers = {p["title"].lower(): p for p in svc.request("GET", f"/search/{sid}/results", token=token)[1]["papers"]}
        expected = {
            "graphene field-effect sensors for gas detection": ("OpenAlex, Semantic Scholar, arXiv", "https://example.org/graphene-fet.pdf"),
            "flexible graphene electrodes for wearable biosensing":
                ("OpenAlex, Semantic Scholar, PubMed, Crossref", "https://pmc.ncbi.nlm.nih.gov/articles/PMC8000001/"),
            "deep learning for graphene sensor calibration": ("OpenAlex, arXiv", "https://arxiv.org/pdf/2001.05678v1"),
            "terahertz graphene detectors at room temperature": ("Semantic Scholar", None),
            "graphene sensors for sweat glucose monitoring": ("PubMed", None),
            # Crossref has no open copy; Unpaywall knows one by its DOI.
            "graphene hall sensors for magnetic field mapping": ("Crossref", "https://repository.example.org/hall-2020.pdf"),
        }
        for title, (source, pdf) in expected.items():
            self.assertEqual((papers[title]["source"], papers[title]["pdf_path"]), (source, pdf), title)
        flex = papers["flexible graphene electrodes for wearable biosensing"]
        self.assertEqual((flex["citations"], flex["doi"]), (47, "10.1000/flex.2021.7"))

        asked = [r for r in self.replay.requests if r["source"] == "pubmed" and r["endpoint"] == "esearch"]
        self.assertEqual([r["mode"] for r in asked], ["retry", "ok"])
        # Unpaywall is asked only for stored papers with a DOI and no PDF.
        looked_up = sorted("/".join(r["path"].split("/")[4:]) for r in self.replay.requests if r["source"] == "unpaywall")
        self.assertEqual(looked_up, ["10.1000/hall.2020.4", "10.1000/retracted.2023.6", "10.1000/sweat.2022.9"])
        self.assertTrue(all(r["query"]["email"] == [CONTACT] for r in self.replay.requests if r["source"] == "unpaywall"))

    def test_each_source_paces_only_its_own_requests(self):
        svc = self.start_service(modes={"semanticscholar": "delay100", "openalex": "delay100"},
                                 extra=["--sources", "openalex,semanticscholar", "--semanticscholar-interval", "1500"])
        token, _ = svc.register()
        first = len(self.replay.requests)
        ids = [svc.create_search(token, query=f"graphene sensors {i}")["id"] for i in range(3)]
        for sid in ids:
            self.assertEqual(svc.wait_for_end(token, sid, timeout=30)["status"], "completed")
        starts = {source: sorted(r["time"] for r in self.replay.requests[first:] if r["source"] == source)
                  for source in ("openalex", "semanticscholar")}
        gaps = [b - a for a, b in zip(starts["semanticscholar"], starts["semanticscholar"][1:])]
        self.assertEqual(len(gaps), 2)
        self.assertTrue(all(g >= 1.45 for g in gaps), gaps)
        # OpenAlex's requests of the three searches did not queue behind Semantic Scholar's.
        self.assertLess(starts["openalex"][-1] - starts["openalex"][0], 1.45, starts["openalex"])

    def test_sources_and_why_they_are_off(self):
        svc = self.start_service()
        status, body = svc.request("GET", "/sources")  # no token needed
        self.assertEqual(status, 200)
        listed = [(s["name"], s["role"], s["enabled"], s["reason"]) for s in body["sources"]]
        off = "not chosen by --sources"
        self.assertEqual(listed, [
            ("OpenAlex", "search", True, None), ("Semantic Scholar", "search", False, off), ("PubMed", "search", False, off),
            ("arXiv", "search", True, None), ("Crossref", "search", False, off), ("CORE", "search", False, off),
            ("Unpaywall", "pdf_links", False, off),
        ])
        # Asked for, CORE still needs a key and Unpaywall an address; the start-up log says so once.
        svc = self.start_service(extra=["--sources", ",".join(SEARCH_SOURCES + ["unpaywall"])])
        states = {s["id"]: (s["enabled"], s["reason"]) for s in svc.request("GET", "/sources")[1]["sources"]}
        self.assertEqual(states["core"], (False, "needs an API key (QUILLORY_CORE_KEY, --core-key-file or --core-key)"))
        self.assertEqual(states["unpaywall"], (False, "needs a contact address (--contact-email)"))
        self.assertTrue(all(on for sid, (on, _) in states.items() if sid not in ("core", "unpaywall")))
        self.assertEqual(svc.read_log().count("CORE is off: needs an API key"), 1)
        svc = self.start_service(extra=EVERY_SOURCE)
        self.assertTrue(all(s["enabled"] for s in svc.request("GET", "/sources")[1]["sources"]))
        self.assertNotIn(CORE_KEY, svc.read_log())


class SourceCacheTests(ServiceTest):
    """The answers kept in the database for the same request later (--source-cache)."""

    def search(self, svc, token):
        end = svc.wait_for_end(token, svc.create_search(token)["id"])
        papers = svc.request("GET", f"/search/{end['id']}/results", token=token)[1]["papers"]
        return end, papers

    def test_only_answers_the_adapter_read_are_kept(self):
        # A 200 that does not parse, or that is the source's refusal, fails the source for this
        # search; the same request later asks the source again instead of reading it back.
        cases = [("openalex", "cutoff", "answer was not the expected JSON"),
                 ("arxiv", "errorfeed", "query refused: incorrect id format for 1234.12345")]
        for source, broken, reason in cases:
            with self.subTest(source=source, answer=broken):
                self.replay.script(source, [broken, "ok"])
                svc = self.start_service(modes={source: "scripted"}, extra=["--sources", source, "--source-cache", "3600"])
                token, _ = svc.register()
                before = len(self.replay.requests)
                end, _ = self.search(svc, token)
                self.assertEqual(end["status"], "failed", end)
                self.assertEqual(list(end["source_errors"].values()), [reason])
                end, papers = self.search(svc, token)
                self.assertEqual((end["status"], end["source_errors"]), ("completed", {}), end)
                self.assertTrue(papers)
                asked = [r["mode"] for r in self.replay.requests[before:] if r["source"] == source]
                self.assertEqual(asked, [broken, "ok"])
                # The answer that was read is the one kept.
                end, again = self.search(svc, token)
                self.assertEqual([p["title"] for p in again], [p["title"] for p in papers])
                self.assertEqual(len(self.replay.requests), before + 2)

    def test_a_failing_store_is_no_source_failure(self):
        # The cache and the pacing are help, not the answer: when their tables refuse, the
        # sources are asked and paced within the process, the search gets every paper, and the
        # log says why without the statement or the values bound to it.
        refuse_pg = ("CREATE FUNCTION refuse_answers() RETURNS trigger LANGUAGE plpgsql AS "
                     "$$BEGIN RAISE EXCEPTION 'answers refused'; END$$; "
                     "CREATE TRIGGER refuse_answers BEFORE INSERT ON source_answers FOR EACH ROW "
                     "EXECUTE FUNCTION refuse_answers()")
        refuse_sqlite = ("CREATE TRIGGER refuse_answers BEFORE INSERT ON source_answers "
                         "BEGIN SELECT RAISE(ABORT, 'answers refused'); END")
        cases = [
            ("answers refused", refuse_pg if BACKEND == "postgres" else refuse_sqlite,
             "answer not kept in the cache: answers refused"),
            ("answers gone", "ALTER TABLE source_answers RENAME TO source_answers_away", "answer cache not read"),
        ]
        if BACKEND == "postgres":  # the pacing is booked in the database on PostgreSQL only
            cases.append(("pacing gone", "ALTER TABLE source_pacing RENAME TO source_pacing_away",
                          "turn not booked in the database, paced within this process"))
        kept_body = base64.b64encode(recorded("openalex", "ok", "works")[3][:600]).decode()
        for name, statement, logged in cases:
            with self.subTest(name):
                database = fresh_database(self.tmp.name)
                svc = self.start_service(database, extra=["--source-cache", "3600", "--arxiv-interval", "100",
                                                          "--openalex-interval", "100"])
                token, _ = svc.register()
                run_sql(database, statement)
                end, papers = self.search(svc, token)
                self.assertEqual((end["status"], end["source_errors"], end["total_results"]), ("completed", {}, 6), end)
                self.assertEqual({p["source"] for p in papers}, {"OpenAlex", "arXiv", "OpenAlex, arXiv"})
                log = svc.read_log()
                self.assertIn("openalex: " + logged, log)
                self.assertIn("arxiv: " + logged, log)
                for leaked in ("INSERT INTO", "SELECT body", "source_pacing (source", kept_body[:80]):
                    self.assertNotIn(leaked, log)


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


FAKETIME = (glob.glob("/usr/lib/*/faketime/libfaketimeMT.so.1") or [None])[0]


@unittest.skipUnless(BACKEND == "postgres", "the pacing is booked in a shared database on PostgreSQL only")
class SharedPacingTests(ServiceTest):
    def arxiv_starts(self, since):
        return sorted(r["time"] for r in self.replay.requests[since:] if r["source"] == "arxiv")

    def test_demand_beyond_the_pace_takes_no_turns(self):
        # Twenty searches at once, six workers, arXiv paced at 200 ms with a 1 s time-out: more
        # are asked for than arXiv's pace allows, and those whose turn would come too late fail
        # at once. They must not keep the turns they gave up, or every later request finds the
        # source booked beyond its time-out while the source sits idle.
        svc = self.start_service(openalex="delay500",
                                 extra=["--arxiv-interval", "200", "--source-timeout", "1", "--job-lease", "3",
                                        "--searches-in-flight", "6"])
        token, _ = svc.register()
        before = len(self.replay.requests)
        ids = [svc.create_search(token, query=f"graphene sensors {i}")["id"] for i in range(20)]
        ends = [svc.wait_for_end(token, sid, timeout=60) for sid in ids]
        self.assertTrue(all(e["status"] == "completed" for e in ends), ends)
        refused = [e["source_errors"]["arXiv"] for e in ends if "arXiv" in e["source_errors"]]
        self.assertEqual(set(refused) - {"too many searches waiting for this source: no turn within the 1 s time-out"},
                         set())
        starts = self.arxiv_starts(before)
        self.assertEqual(len(starts), len(ends) - len(refused))
        # arXiv's pace held: 200 ms between starts, give or take the replay's own delays.
        gaps = [b - a for a, b in zip(starts, starts[1:])]
        self.assertGreaterEqual(min(gaps), 0.15, gaps)
        self.assertGreaterEqual((starts[-1] - starts[0]) / len(gaps), 0.19, gaps)
        # Each worker asks once per half second at least, 12 a second against arXiv's 5: the
        # source keeps its pace and answers most of them.
        self.assertGreaterEqual(len(starts), 12, (len(starts), refused))

    @unittest.skipUnless(FAKETIME, "needs libfaketime (scripts/bootstrap installs it)")
    def test_turns_follow_the_database_clock(self):
        # Two processes whose clocks are 2 s apart share one database: arXiv's spacing holds
        # between them, and neither waits for the other's clock.
        database = fresh_database(self.tmp.name)
        extra = ["--arxiv-interval", "600"]
        ahead = {"LD_PRELOAD": FAKETIME, "FAKETIME": "+2s", "FAKETIME_DONT_FAKE_MONOTONIC": "1",
                 "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}
        services = [self.start_service(database, openalex="empty", extra=extra),
                    self.start_service(database, openalex="empty", extra=extra, env=ahead)]
        tokens = [svc.register()[0] for svc in services]
        before = len(self.replay.requests)
        ids = [(svc, token, svc.create_search(token, query=f"graphene sensors {i}")["id"])
               for i in range(3) for svc, token in zip(services, tokens)]
        for svc, token, sid in ids:
            end = svc.wait_for_end(token, sid, timeout=60)
            self.assertEqual((end["status"], end["source_errors"]), ("completed", {}), end)
        starts = self.arxiv_starts(before)
        self.assertEqual(len(starts), 6)
        gaps = [b - a for a, b in zip(starts, starts[1:])]
        self.assertGreaterEqual(min(gaps), 0.55, gaps)
        # Six turns 600 ms apart: none pushed out by the clock that runs ahead.
        self.assertLess(max(gaps), 1.5, gaps)
        for svc in services:
            self.assertRegex(svc.read_log(), r"search \d+ completed")


if __name__ == "__main__":
    unittest.main()
