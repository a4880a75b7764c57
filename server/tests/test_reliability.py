"""Searches against what a slow network, a stalling machine and a failing database do: runs that
outlive their lease, source texts a database refuses, writes the database refuses, locks taken at
once, clocks that disagree, a database server that stops answering, and users who queue more
searches than others."""
import http.client
import json
import os
import signal
import subprocess
import threading
import time
import unittest
import uuid

from harness import BACKEND, PG_BIN, ServiceTest, fresh_database, query_sql, run_sql

# Runs a process with its clock moved (libfaketime, from the faketime package).
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"


def clock_ahead(seconds):
    """The environment of a process on a machine whose clock runs `seconds` ahead."""
    # Without the library the process would run on the true clock, and prove nothing.
    assert os.path.exists(FAKETIME), "libfaketime is missing: scripts/bootstrap installs it"
    # A build under AddressSanitizer refuses to start with a library loaded ahead of its runtime.
    asan = os.environ.get("ASAN_OPTIONS", "")
    return {"LD_PRELOAD": FAKETIME, "FAKETIME": f"+{seconds}", "FAKETIME_DONT_FAKE_MONOTONIC": "1",
            "ASAN_OPTIONS": f"{asan}:verify_asan_link_order=0" if asan else "verify_asan_link_order=0"}


def wait_until(test, condition, what, timeout=30):
    deadline = time.time() + timeout
    while not condition():
        test.assertLess(time.time(), deadline, what)
        time.sleep(0.05)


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


class QueueTests(ServiceTest):
    """Searches of several users share the workers."""

    def states(self, svc, token, ids):
        return [svc.request("GET", f"/search/{i}/status", token=token)[1]["status"] for i in ids]

    def test_queued_searches_are_taken_user_by_user(self):
        # One worker. The first search holds it while the others queue: four more of one user,
        # then two of a second, then one of a third.
        svc = self.start_service(openalex="scripted", arxiv="empty", extra=["--searches-in-flight", "1"])
        self.replay.script("openalex", ["delay3000", "delay200"])
        users = {name: svc.register()[0] for name in "abc"}
        before = len(self.replay.requests)
        posted = [(name, svc.create_search(users[name], query=f"graphene {name}{n}")["id"])
                  for name, n in [("a", 1), ("a", 2), ("a", 3), ("a", 4), ("b", 1), ("b", 2), ("c", 1)]]
        for name, sid in posted:
            self.assertEqual(svc.wait_for_end(users[name], sid, timeout=60)["status"], "completed")
        started = [r["query"]["search"][0].split()[1] for r in self.replay.requests[before:] if r["source"] == "openalex"]
        # The user whose search started least recently goes first; one who never had a turn before all.
        self.assertEqual(started, ["a1", "b1", "c1", "a2", "b2", "a3", "a4"])

    def test_one_user_cannot_take_every_worker(self):
        # Four workers, so two searches of one user at most; OpenAlex holds each search it is asked for.
        svc = self.start_service(openalex="hang", arxiv="empty",
                                 extra=["--searches-in-flight", "4", "--source-timeout", "20", "--job-lease", "60"])
        heavy, _ = svc.register()
        queued = [svc.create_search(heavy, query=f"graphene {n}")["id"] for n in range(4)]
        other, _ = svc.register()
        theirs = svc.create_search(other)["id"]
        deadline = time.time() + 15
        while self.states(svc, other, [theirs]) != ["processing"]:
            states = self.states(svc, heavy, queued)
            self.assertLessEqual(states.count("processing"), 2, states)
            self.assertLess(time.time(), deadline, "the other user's search never started")
            time.sleep(0.05)
        self.assertEqual(sorted(self.states(svc, heavy, queued)), ["pending", "pending", "processing", "processing"])

    def test_the_cap_per_user_is_a_setting(self):
        svc = self.start_service(openalex="hang", arxiv="empty",
                                 extra=["--searches-in-flight", "4", "--max-running-per-user", "3",
                                        "--source-timeout", "20", "--job-lease", "60"])
        heavy, _ = svc.register()
        queued = [svc.create_search(heavy, query=f"graphene {n}")["id"] for n in range(4)]
        wait_until(self, lambda: self.states(svc, heavy, queued).count("processing") == 3, "three never ran")
        self.assertEqual(sorted(self.states(svc, heavy, queued)), ["pending", "processing", "processing", "processing"])


class DatabaseFaultTests(ServiceTest):
    """Writes the database refuses (a full disk, a fail-over), locks taken in opposite orders and a
    database server that stops answering."""

    REFUSE = {
        "sqlite": "CREATE TRIGGER refuse_{0} BEFORE INSERT ON {0} BEGIN SELECT RAISE(ABORT, 'disk full'); END",
        "postgres": "CREATE FUNCTION refuse_{0}() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                    "RAISE EXCEPTION 'disk full' USING ERRCODE = 'disk_full'; END $$; "
                    "CREATE TRIGGER refuse_{0} BEFORE INSERT ON {0} FOR EACH ROW EXECUTE FUNCTION refuse_{0}()",
    }
    ALLOW = {"sqlite": "DROP TRIGGER refuse_{0}", "postgres": "DROP TRIGGER refuse_{0} ON {0}"}
    # What SOCI's text of a refused statement carries: the statement and the values bound to it,
    # such as a paper's title or a source's whole answer.
    LEAKS = ("INSERT INTO", "while executing", "Graphene field-effect sensors")

    def assert_nothing_leaked(self, svc, *texts):
        for text in (svc.read_log(), *texts):
            for leak in self.LEAKS:
                self.assertNotIn(leak, text)

    def test_a_search_the_database_will_not_store_goes_back_to_the_queue(self):
        svc = self.start_service()
        token, _ = svc.register()
        run_sql(svc.database, self.REFUSE[BACKEND].format("papers"))
        sid = svc.create_search(token)["id"]
        deadline = time.time() + 30
        while f"search {sid}: not stored" not in svc.read_log():
            status = svc.request("GET", f"/search/{sid}/status", token=token)[1]
            self.assertNotEqual(status["status"], "failed", status)
            self.assertLess(time.time(), deadline, svc.read_log())
            time.sleep(0.05)
        status = svc.request("GET", f"/search/{sid}/status", token=token)[1]
        self.assertIn(status["status"], ("pending", "processing"), status)
        self.assertIsNone(status["error_message"], status)
        # The database takes writes again: the next try stores the search.
        run_sql(svc.database, self.ALLOW[BACKEND].format("papers"))
        end = svc.wait_for_end(token, sid, timeout=60)
        self.assertEqual((end["status"], end["error_message"]), ("completed", None), end)
        self.assertGreater(end["total_results"], 0, end)
        self.assert_nothing_leaked(svc)

    def test_a_source_answer_the_database_will_not_keep_shows_no_statement(self):
        svc = self.start_service(extra=["--source-cache", "3600"])
        token, _ = svc.register()
        run_sql(svc.database, self.REFUSE[BACKEND].format("source_answers"))
        sid = svc.create_search(token)["id"]
        end = svc.wait_for_end(token, sid, timeout=60)
        status, listed = svc.request("GET", "/searches", token=token)
        self.assertEqual(status, 200, listed)
        self.assert_nothing_leaked(svc, json.dumps(end), json.dumps(listed))

    def test_a_request_the_database_refuses_logs_no_statement(self):
        svc = self.start_service()
        token, _ = svc.register()
        run_sql(svc.database, self.REFUSE[BACKEND].format("searches"))
        status, body = svc.request("POST", "/search", {"query": "graphene field-effect sensors"}, token=token)
        self.assertEqual((status, body), (500, {"error": "Internal server error"}))
        wait_until(self, lambda: "internal error on /api/v1/search" in svc.read_log(), svc.read_log())
        self.assert_nothing_leaked(svc)
        self.assertNotIn("graphene field-effect", svc.read_log())

    @unittest.skipUnless(BACKEND == "postgres", "row locks and processes sharing a queue are PostgreSQL's")
    def test_a_release_and_a_claim_of_one_user_at_once_do_not_deadlock(self):
        # A first process runs one of a user's three searches. A transaction of the test holds the
        # user's count of running searches while that process stops, so its release of the search
        # waits there; then a second process claims a queued search of the same user, which moves
        # the same two counts the other way. Let go, both must go through.
        database = fresh_database(self.tmp.name)
        first = self.start_service(database, openalex="hang", arxiv="empty", extra=["--searches-in-flight", "1"])
        token, user = first.register()
        before = len(self.replay.requests)
        ids = [first.create_search(token, query=f"graphene {n}")["id"] for n in range(3)]
        wait_until(self, lambda: any(r["source"] == "openalex" for r in self.replay.requests[before:]),
                   "the first process never started a search")
        holder = subprocess.Popen([f"{PG_BIN}/psql", "-qAt", "-v", "ON_ERROR_STOP=1", "-d", database],
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
        try:
            holder.stdin.write("BEGIN;\nSELECT n FROM search_counts WHERE user_id = %d AND status = 'processing' "
                               "FOR UPDATE;\n" % user["id"])
            holder.stdin.flush()
            waiting = ("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                       "AND wait_event_type = 'Lock'")
            wait_until(self, lambda: query_sql(database, "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                         "current_database() AND state = 'idle in transaction' "
                                                         "AND query LIKE '%FOR UPDATE%'") == [("1",)],
                       "the test's transaction did not take the row")
            first.proc.send_signal(signal.SIGTERM)
            wait_until(self, lambda: int(query_sql(database, waiting)[0][0]) >= 1, "the release never waited")
            second = self.start_service(database, arxiv="empty", extra=["--searches-in-flight", "1"])
            wait_until(self, lambda: int(query_sql(database, waiting)[0][0]) >= 2, "the claim never waited")
            holder.stdin.write("COMMIT;\n")
            holder.stdin.close()
            self.assertEqual(holder.wait(timeout=30), 0)
        finally:
            if holder.poll() is None:
                holder.kill()
                holder.wait()
        self.assertEqual(first.proc.wait(timeout=30), 0)
        ends = [second.wait_for_end(token, sid, timeout=60) for sid in ids]
        self.assertEqual([e["status"] for e in ends], ["completed"] * 3, ends)
        for svc in (first, second):
            self.assertNotIn("deadlock", svc.read_log())

    @unittest.skipUnless(BACKEND == "postgres", "only a database server can stop answering")
    def test_stops_in_time_when_the_database_stops_answering(self):
        # Lease renewals every second and a search about to be written while every connection of
        # the service waits on a server that was stopped: SIGTERM still ends the process within the
        # 30 s systemd allows.
        svc = self.start_service(openalex="hang", arxiv="empty", extra=["--job-lease", "3", "--source-timeout", "2"])
        token, _ = svc.register()
        before = len(self.replay.requests)
        sid = svc.create_search(token)["id"]
        wait_until(self, lambda: any(r["source"] == "openalex" for r in self.replay.requests[before:]),
                   "the search never started")
        backends = [int(pid) for (pid,) in query_sql(svc.database, "SELECT pid FROM pg_stat_activity WHERE datname = "
                                                                   "current_database() AND pid <> pg_backend_pid()")]
        self.assertTrue(backends)
        sent = threading.Event()

        def ask():  # a request that waits on the database when the stop comes
            conn = http.client.HTTPConnection("127.0.0.1", svc.port, timeout=60)
            try:
                conn.request("GET", f"/api/v1/search/{sid}/status", headers={"Authorization": "Bearer " + token})
                sent.set()
                conn.getresponse().read()
            except OSError:
                pass
            finally:
                sent.set()
                conn.close()

        for pid in backends:
            os.kill(pid, signal.SIGSTOP)
        try:
            asking = threading.Thread(target=ask, daemon=True)
            asking.start()
            self.assertTrue(sent.wait(10))
            self.assertEqual(svc.stop(timeout=30), 0, svc.read_log())
        finally:
            for pid in backends:
                try:
                    os.kill(pid, signal.SIGCONT)
                except ProcessLookupError:
                    pass
        self.assertIn("connections are cut", svc.read_log())


@unittest.skipUnless(BACKEND == "postgres", "only PostgreSQL is shared by processes on several machines")
class ClockTests(ServiceTest):
    """Processes whose clocks disagree, sharing one database: the database's clock decides."""

    def test_a_process_whose_clock_runs_ahead_takes_no_running_search(self):
        database = fresh_database(self.tmp.name)
        lease = ["--job-lease", "30", "--source-timeout", "25"]
        first = self.start_service(database, openalex="hang", arxiv="empty",
                                   extra=["--searches-in-flight", "1", *lease])
        token, _ = first.register()
        held = first.create_search(token)["id"]
        wait_until(self, lambda: first.request("GET", f"/search/{held}/status", token=token)[1]["status"] == "processing",
                   "the search never started")
        # Ten minutes ahead: every lease of the first process has run out by this clock.
        ahead = self.start_service(database, arxiv="empty", env=clock_ahead(600), extra=["--searches-in-flight", "2", *lease])
        other, _ = ahead.register()
        theirs = ahead.create_search(other)["id"]
        self.assertEqual(ahead.wait_for_end(other, theirs)["status"], "completed")
        status = first.request("GET", f"/search/{held}/status", token=token)[1]
        self.assertEqual(status["status"], "processing", status)
        self.assertEqual(query_sql(database, f"SELECT claim FROM searches WHERE id = {held}"), [("1",)])

    def test_an_idempotency_key_lasts_a_day_by_the_database_clock(self):
        database = fresh_database(self.tmp.name)
        first = self.start_service(database)
        token, _ = first.register()
        key = str(uuid.uuid4())
        body = {"query": "graphene sensors", "num_results": 20}
        made = first.request("POST", "/search", body, token=token, headers={"Idempotency-Key": key})
        self.assertEqual(made[0], 201, made)
        # The resend reaches a process on a machine whose clock runs 25 hours ahead.
        later = self.start_service(database, env=clock_ahead(25 * 3600))
        self.assertEqual(later.request("POST", "/search", body, token=token, headers={"Idempotency-Key": key}), made)
        self.assertEqual(later.last_headers.get("idempotent-replayed"), "true")


if __name__ == "__main__":
    unittest.main()
