"""Re-runs of completed searches over HTTP: refreshes asked for and alerts run on their schedule,
against replayed sources whose answers change between runs (alert_feed.py)."""
import signal
import time
import unittest

from alert_feed import Work
from harness import BACKEND, EVERY_SOURCE, SEARCH_SOURCES, ServiceTest, fresh_database, run_sql
from test_reliability import wait_until


def first_works():
    return [
        Work("A", "Graphene sensors for breath analysis", ("openalex", "crossref"), doi="10.9000/a"),
        Work("B", "Graphene sensors on flexible polymer films", ("arxiv",), arxiv="2601.00001"),
        Work("C", "Graphene sensors for dopamine in serum", ("pubmed", "semanticscholar"), doi="10.9000/c",
             pmid="9100003"),
        Work("D", "Graphene sensors probing acoustic vibration", ("core",), doi="10.9000/d"),
    ]


def later_works():
    """The sources a while after the search: C cited more, E known to two sources, F and G new,
    H an arXiv entry submitted long before the search that arXiv lists only now."""
    works = first_works()
    works[2].citations = 99
    return works + [
        Work("E", "Graphene sensors tracking exhaled humidity", ("openalex", "semanticscholar"), doi="10.9000/e"),
        Work("F", "Graphene sensors printed on textiles", ("arxiv",), arxiv="2601.00002"),
        Work("G", "Graphene sensors for soil nitrate", ("crossref",), doi="10.9000/g"),
        Work("H", "Graphene sensors in early prototypes", ("arxiv",), arxiv="1901.00008",
             published="2019-01-05T00:00:00Z"),
    ]


def title(key):
    return next(w.title for w in later_works() if w.key == key)


# How each source is asked for recent records only on a re-run: (source, endpoint, test of the query).
RECENT = [
    ("openalex", "works", lambda q: "from_publication_date:" in q["filter"][0]),
    ("semanticscholar", "search", lambda q: q["publicationDateOrYear"][0].endswith(":")),
    ("pubmed", "esearch", lambda q: q["datetype"] == ["edat"] and "mindate" in q),
    ("arxiv", "query", lambda q: (q["sortBy"], q["sortOrder"]) == (["submittedDate"], ["descending"])),
    ("crossref", "works", lambda q: "from-index-date:" in q["filter"][0]),
    # The search's own years ask from 2018; the re-run adds a year of its own.
    ("core", "works", lambda q: q["q"][0].count("yearPublished>=") == 2),
]


class AlertTest(ServiceTest):
    def start(self, *extra, database=None, modes=None):
        modes = {**{s: "feed" for s in SEARCH_SOURCES}, **(modes or {})}
        return self.start_service(database, modes=modes, extra=[*EVERY_SOURCE, *extra])

    def completed_search(self, svc, token):
        self.replay.publish(first_works())
        search = svc.create_search(token, year_end=None)
        end = svc.wait_for_end(token, search["id"])
        self.assertEqual((end["status"], end["total_results"]), ("completed", 4), end)
        return search["id"]

    def status(self, svc, token, sid):
        status, body = svc.request("GET", f"/search/{sid}/status", token=token)
        self.assertEqual(status, 200, body)
        return body

    def settled(self, svc, token, sid, timeout=30):
        wait_until(self, lambda: not self.status(svc, token, sid)["updating"], "the re-run never ended", timeout)
        return self.status(svc, token, sid)

    def papers(self, svc, token, sid, query=""):
        return {p["title"]: p for p in svc.all_papers(token, sid, query=query)[0]}

    def rerun_requests(self, since, source, endpoint):
        return [r for r in self.replay.requests[since:] if r["source"] == source and r["endpoint"] == endpoint]


class RefreshTests(AlertTest):
    def test_a_refresh_adds_only_papers_not_seen_before(self):
        svc = self.start(modes={"arxiv": "heldfeed"})
        self.replay.release("arxiv")
        self.addCleanup(self.replay.release, "arxiv")
        token, _ = svc.register()
        sid = self.completed_search(svc, token)
        before = self.papers(svc, token, sid)
        self.assertEqual({(p["new"], p["first_seen_at"] is not None) for p in before.values()}, {(False, True)})
        first = self.status(svc, token, sid)
        self.assertEqual((first["alert"], first["new_results"], first["updating"]), (None, 0, False))

        self.replay.publish(later_works())
        self.replay.hold("arxiv")
        mark = len(self.replay.requests)
        status, answer = svc.request("POST", f"/search/{sid}/refresh", token=token)
        self.assertEqual((status, answer["search"]["updating"]), (202, True), answer)
        status, again = svc.request("POST", f"/search/{sid}/refresh", token=token)
        self.assertEqual(status, 409, again)
        self.replay.release("arxiv")
        end = self.settled(svc, token, sid)

        # The search stays as it ended; three papers join it, E once although two sources found it.
        self.assertEqual({k: end[k] for k in ("status", "completed_at")},
                         {k: first[k] for k in ("status", "completed_at")})
        self.assertEqual((end["total_results"], end["new_results"], end["source_errors"]), (7, 3, {}), end)
        new = self.papers(svc, token, sid, "&new=true")
        self.assertEqual(set(new), {title("E"), title("F"), title("G")})
        self.assertEqual(new[title("E")]["source"], "OpenAlex, Semantic Scholar")
        self.assertTrue(all(p["new"] and p["first_seen_at"] for p in new.values()))
        after = self.papers(svc, token, sid)
        self.assertEqual(len(after), 7, "one paper per work, none twice")
        for t, p in before.items():
            self.assertEqual((after[t]["id"], after[t]["new"]), (p["id"], False), t)
        self.assertEqual(after[title("C")]["citations"], 99, "a stored paper's count is refreshed")
        for source, endpoint, recent in RECENT:
            with self.subTest(source=source):
                asked = self.rerun_requests(mark, source, endpoint)
                self.assertEqual(len(asked), 1, "about one page per source")
                self.assertTrue(recent(asked[0]["query"]), asked[0]["target"])

        # Nothing arrived since: nothing added again. Then every paper is marked seen.
        svc.request("POST", f"/search/{sid}/refresh", token=token)
        self.assertEqual((self.settled(svc, token, sid)["total_results"], len(self.papers(svc, token, sid))), (7, 7))
        status, seen = svc.request("POST", f"/search/{sid}/seen", token=token)
        self.assertEqual((status, seen["search"]["new_results"]), (200, 0), seen)
        self.assertEqual(self.papers(svc, token, sid, "&new=true"), {})
        self.assertFalse(any(p["new"] for p in self.papers(svc, token, sid).values()))

    def test_a_failing_source_is_named_and_a_failed_run_stores_nothing(self):
        svc = self.start(modes={s: "scripted" for s in SEARCH_SOURCES})
        token, _ = svc.register()
        for source in SEARCH_SOURCES:
            self.replay.script(source, ["feed", "fail"] if source in ("crossref", "arxiv") else ["feed"])
        sid = self.completed_search(svc, token)
        self.replay.publish(later_works())
        svc.request("POST", f"/search/{sid}/refresh", token=token)
        end = self.settled(svc, token, sid)
        self.assertEqual(sorted(end["source_errors"]), ["Crossref", "arXiv"], end)
        self.assertEqual(set(self.papers(svc, token, sid, "&new=true")), {title("E")})

        for source in SEARCH_SOURCES:
            self.replay.script(source, ["fail"])
        svc.request("POST", f"/search/{sid}/refresh", token=token)
        failed = self.settled(svc, token, sid)
        self.assertEqual(len(failed["source_errors"]), 6, failed)
        self.assertEqual((failed["status"], failed["total_results"], failed["new_results"]), ("completed", 5, 1))

    def test_alert_routes_and_refusals(self):
        svc = self.start("--max-alerts-per-user", "1", "--free-searches-per-day", "2")
        token, _ = svc.register()
        other, _ = svc.register()
        sid = self.completed_search(svc, token)
        second = self.completed_search(svc, token)
        status, answer = svc.request("PUT", f"/search/{sid}/alert", {"every_days": 7}, token=token)
        self.assertEqual(status, 200, answer)
        alert = answer["search"]["alert"]
        self.assertEqual((alert["every_days"], alert["last_run_at"]), (7, None))
        self.assertRegex(alert["next_run_at"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertEqual(self.status(svc, token, sid)["alert"], alert)

        run_sql(svc.database, f"UPDATE searches SET status = 'failed' WHERE id = {second}")
        cases = [
            ("PUT", sid, {"every_days": 2}, token, 400, "'every_days' must be 1, 7 or 30"),
            ("PUT", sid, {"every_days": "7"}, token, 400, "'every_days' must be an integer"),
            ("PUT", sid, {}, token, 400, "'every_days' must be 1, 7 or 30"),
            ("PUT", sid, {"every_days": 1}, other, 404, "Search not found"),
            ("DELETE", sid, None, other, 404, "Search not found"),
            ("POST", f"{sid}/refresh", None, other, 404, "Search not found"),
            ("POST", f"{sid}/seen", None, other, 404, "Search not found"),
            ("PUT", second, {"every_days": 1}, token, 422, "Only a completed query search can have an alert"),
            ("POST", f"{second}/refresh", None, token, 422, "Only a completed query search can be refreshed"),
        ]
        for method, target, body, who, expected, text in cases:
            with self.subTest(method=method, target=target, body=body):
                path = f"/search/{target}" + ("/alert" if method != "POST" else "")
                status, answer = svc.request(method, path, body, token=who)
                self.assertEqual((status, answer), (expected, {"error": answer.get("error")}))
                self.assertIn(text, answer["error"])
        status, answer = svc.request("GET", f"/search/{sid}/results?new=maybe", token=token)
        self.assertEqual(status, 400, answer)

        # One alert per user here; changing its period is no second one, deleting its search frees it.
        run_sql(svc.database, f"UPDATE searches SET status = 'completed' WHERE id = {second}")
        status, refused = svc.request("PUT", f"/search/{second}/alert", {"every_days": 1}, token=token)
        self.assertEqual(status, 422, refused)
        self.assertIn("At most 1 searches may have an alert", refused["error"])
        status, changed = svc.request("PUT", f"/search/{sid}/alert", {"every_days": 30}, token=token)
        self.assertEqual((status, changed["search"]["alert"]["every_days"]), (200, 30))
        status, off = svc.request("DELETE", f"/search/{sid}/alert", token=token)
        self.assertEqual((status, off["search"]["alert"]), (200, None), off)
        svc.request("PUT", f"/search/{sid}/alert", {"every_days": 1}, token=token)
        self.assertEqual(svc.request("DELETE", f"/search/{sid}", token=token)[0], 200)
        self.assertEqual(svc.request("PUT", f"/search/{second}/alert", {"every_days": 1}, token=token)[0], 200)

        # Re-runs take none of the day's free searches, both of which the two searches took.
        status, _ = svc.request("POST", f"/search/{second}/refresh", token=token)
        self.assertEqual(status, 202)
        self.settled(svc, token, second)
        status, profile = svc.request("GET", "/user/profile", token=token)
        self.assertEqual(profile["user"]["free_searches_today"], 0)


class ScheduleTests(AlertTest):
    def test_a_due_alert_runs_by_itself_and_again_without_duplicates(self):
        # One "day" of a second, looked for every second: the alert is due a second after it is set.
        svc = self.start("--alert-day", "1", "--alert-check-interval", "1")
        token, _ = svc.register()
        sid = self.completed_search(svc, token)
        self.replay.publish(later_works())
        status, answer = svc.request("PUT", f"/search/{sid}/alert", {"every_days": 1}, token=token)
        self.assertEqual(status, 200, answer)
        wait_until(self, lambda: self.status(svc, token, sid)["new_results"] == 3, "the alert never ran")
        first_run = self.status(svc, token, sid)["alert"]
        self.assertIsNotNone(first_run["last_run_at"])
        self.assertGreater(first_run["next_run_at"], first_run["last_run_at"])
        wait_until(self, lambda: self.status(svc, token, sid)["alert"]["last_run_at"] > first_run["last_run_at"],
                   "the alert never ran again")
        svc.request("DELETE", f"/search/{sid}/alert", token=token)
        end = self.settled(svc, token, sid)
        self.assertEqual((end["status"], end["total_results"], end["new_results"]), ("completed", 7, 3), end)
        self.assertEqual(len(self.papers(svc, token, sid)), 7)

    @unittest.skipUnless(BACKEND == "postgres", "several processes share a database only on PostgreSQL")
    def test_two_processes_run_a_due_alert_once(self):
        database = fresh_database(self.tmp.name)
        extra = ["--alert-day", "3", "--alert-check-interval", "1"]
        first = self.start(*extra, database=database)
        second = self.start(*extra, database=database)
        token, _ = first.register()
        sid = self.completed_search(first, token)
        self.replay.publish(later_works())
        mark = len(self.replay.requests)
        first.request("PUT", f"/search/{sid}/alert", {"every_days": 1}, token=token)
        wait_until(self, lambda: self.status(second, token, sid)["alert"]["last_run_at"] is not None,
                   "the alert never ran")
        # The next run is three seconds off: turned off before it.
        first.request("DELETE", f"/search/{sid}/alert", token=token)
        end = self.settled(first, token, sid)
        self.assertEqual((end["total_results"], end["new_results"]), (7, 3), end)
        for source, endpoint, _ in RECENT:
            self.assertEqual(len(self.rerun_requests(mark, source, endpoint)), 1, source)

    def test_a_process_killed_mid_run_leaves_the_run_to_be_done_once(self):
        # A killed process's re-run is taken up at the next start (SQLite) or, once its lease ran
        # out, at the next look for due re-runs (PostgreSQL); what it had not stored is stored
        # once, by the run that finishes.
        database = fresh_database(self.tmp.name)
        extra = ["--job-lease", "3", "--source-timeout", "2", "--alert-check-interval", "1"]
        first = self.start(*extra, database=database, modes={"arxiv": "heldfeed"})
        self.replay.release("arxiv")
        self.addCleanup(self.replay.release, "arxiv")
        token, _ = first.register()
        sid = self.completed_search(first, token)
        self.replay.publish(later_works())
        self.replay.hold("arxiv")
        mark = len(self.replay.requests)
        self.assertEqual(first.request("POST", f"/search/{sid}/refresh", token=token)[0], 202)
        wait_until(self, lambda: self.rerun_requests(mark, "arxiv", "query"), "the re-run never asked arXiv")
        self.assertEqual(first.stop(signal.SIGKILL), -9)
        self.replay.release("arxiv")

        second = self.start(*extra, database=database, modes={"arxiv": "heldfeed"})
        end = self.settled(second, token, sid)
        self.assertEqual((end["total_results"], end["new_results"], end["source_errors"]), (7, 3, {}), end)
        papers = second.all_papers(token, sid)[0]
        self.assertEqual(len({p["title"] for p in papers}), len(papers), "no paper twice")
        self.assertEqual(len(papers), 7)


if __name__ == "__main__":
    unittest.main()
