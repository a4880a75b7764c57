"""Probes for operators: GET /healthz, and GET /metrics in the Prometheus text format, served
only on the address of --metrics-listen, never beside the API."""
import http.client
import json
import re
import time
import unittest

from harness import BACKEND, ServiceTest, free_port, run_sql
from test_openapi import DOCUMENT

NAME = r"[a-zA-Z_:][a-zA-Z0-9_:]*"
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\\n]|\\[\\"n])*)"')
SAMPLE = re.compile(rf"^(?P<name>{NAME})(?:\{{(?P<labels>(?:{LABEL.pattern},?)*)\}})? (?P<value>\S+)$")
ROUTES = {"/api/v1" + path for path in DOCUMENT["paths"]} | {"/healthz", "/metrics", "unmatched"}


def fetch(port, path):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    conn.request("GET", path)
    resp = conn.getresponse()
    body = resp.read()
    conn.close()
    return resp.status, resp.getheader("Content-Type", ""), body


def parse_exposition(test, text):
    """Samples by (name, frozenset of labels), every line checked against the text format."""
    types, samples = {}, {}
    for line in text.splitlines():
        with test.subTest(line=line):
            if line.startswith("# HELP "):
                test.assertRegex(line, rf"^# HELP {NAME} \S")
            elif line.startswith("# TYPE "):
                name, kind = line.split(" ")[2:]
                test.assertIn(kind, ("counter", "gauge", "histogram"))
                types[name] = kind
            else:
                match = SAMPLE.match(line)
                test.assertIsNotNone(match, "not a sample line")
                name, labels, value = match["name"], match["labels"] or "", match["value"]
                family = re.sub(r"_(bucket|sum|count)$", "", name) if name not in types else name
                test.assertIn(family, types, "a sample before its # TYPE")
                labels = frozenset(LABEL.findall(labels))
                test.assertNotIn((name, labels), samples, "a repeated series")
                samples[(name, labels)] = float(value)
    return types, samples


class MetricsTests(ServiceTest):
    def start_with_metrics(self, **kwargs):
        """A service whose /metrics is on an address of its own, `metrics_port`."""
        port = free_port()
        svc = self.start_service(**kwargs, extra=["--metrics-listen", f"127.0.0.1:{port}"])
        svc.metrics_port = port
        return svc

    def scrape(self, port):
        status, ctype, body = fetch(port, "/metrics")
        self.assertEqual(status, 200, body)
        self.assertTrue(ctype.startswith("text/plain; version=0.0.4"), ctype)
        return parse_exposition(self, body.decode())

    def test_healthz_and_counters_that_follow_a_search(self):
        svc = self.start_with_metrics(arxiv="fail")
        status, ctype, body = fetch(svc.port, "/healthz")
        self.assertEqual((status, ctype, body), (200, "application/json", b'{"status":"ok"}'))
        _, before = self.scrape(svc.metrics_port)

        token, _ = svc.register()
        search = svc.create_search(token)
        svc.wait_for_end(token, search["id"])
        self.assertEqual(fetch(svc.port, "/api/v1/no/such/7?token=secret")[0], 404)
        types, after = self.scrape(svc.metrics_port)

        def value(samples, name, **labels):
            return samples.get((name, frozenset(labels.items())), 0.0)

        def moved(name, **labels):
            return value(after, name, **labels) - value(before, name, **labels)

        self.assertEqual(types, {
            "quillory_http_requests_total": "counter", "quillory_http_request_duration_seconds": "histogram",
            "quillory_source_requests_total": "counter", "quillory_source_failures_total": "counter",
            "quillory_source_transfers_total": "counter", "quillory_source_connections_total": "counter",
            "quillory_searches": "gauge", "quillory_search_queue_depth": "gauge", "quillory_database_up": "gauge"})
        cases = [
            ("quillory_http_requests_total", {"method": "POST", "route": "/api/v1/search", "status": "201"}, 1),
            ("quillory_http_requests_total", {"method": "POST", "route": "/api/v1/auth/register", "status": "201"}, 1),
            ("quillory_http_requests_total", {"method": "GET", "route": "unmatched", "status": "404"}, 1),
            ("quillory_http_request_duration_seconds_count", {"route": "/api/v1/search"}, 1),
            ("quillory_source_requests_total", {"source": "openalex"}, 1),
            ("quillory_source_failures_total", {"source": "openalex"}, 0),
            ("quillory_source_requests_total", {"source": "arxiv"}, 1),
            ("quillory_source_failures_total", {"source": "arxiv"}, 1),
            ("quillory_searches", {"state": "completed"}, 1),
        ]
        for name, labels, change in cases:
            with self.subTest(name, **labels):
                self.assertEqual(moved(name, **labels), change)
        polls = value(after, "quillory_http_requests_total", method="GET", route="/api/v1/search/{id}/status", status="200")
        self.assertGreaterEqual(polls, 1)
        self.assertEqual(value(after, "quillory_search_queue_depth"), value(after, "quillory_searches", state="pending"))
        self.assertEqual(value(after, "quillory_database_up"), 1)

        # Routes are patterns: no id, query string or unknown path becomes a label.
        routes = {dict(labels)["route"] for name, labels in after if name == "quillory_http_requests_total"}
        self.assertLessEqual(routes, ROUTES)
        # Each histogram's buckets climb to its count.
        for route in routes:
            with self.subTest(histogram=route):
                buckets = sorted((float(dict(labels)["le"]), count) for (name, labels), count in after.items()
                                 if name == "quillory_http_request_duration_seconds_bucket" and dict(labels)["route"] == route)
                counts = [count for _, count in buckets]
                self.assertEqual(counts, sorted(counts))
                self.assertEqual(buckets[-1], (float("inf"), value(after, "quillory_http_request_duration_seconds_count", route=route)))

    def test_metrics_on_an_address_of_their_own(self):
        svc = self.start_with_metrics()
        port = svc.metrics_port
        self.assertEqual(fetch(svc.port, "/metrics")[0], 404)
        self.assertEqual(fetch(svc.port, "/healthz")[0], 200)
        _, samples = self.scrape(port)
        self.assertEqual(samples[("quillory_database_up", frozenset())], 1)
        self.assertIn(("quillory_source_requests_total", frozenset({("source", "openalex")})), samples)
        self.assertEqual(fetch(port, "/api/v1/plans")[0], 404)

    def test_no_metrics_beside_the_api(self):
        """Without --metrics-listen nobody reaching the API reads the metrics, by any method."""
        svc = self.start_service()
        for method in ("GET", "HEAD"):
            with self.subTest(method):
                conn = http.client.HTTPConnection("127.0.0.1", svc.port, timeout=30)
                conn.request(method, "/metrics")
                resp = conn.getresponse()
                body = resp.read()
                conn.close()
                self.assertEqual(resp.status, 404)
                self.assertNotIn(b"quillory_", body)
        self.assertEqual(fetch(svc.port, "/healthz")[0], 200)

    def test_healthz_follows_the_database(self):
        if BACKEND != "postgres":
            self.skipTest("an open SQLite file cannot be taken away from the process that holds it")
        svc = self.start_with_metrics()
        self.assertEqual(fetch(svc.port, "/healthz")[0], 200)
        name = svc.database.rsplit("/", 1)[1]
        maintenance = svc.database.rsplit("/", 1)[0] + "/postgres"

        def wait_for(status, samples_up):
            deadline = time.time() + 20
            while True:
                got, _, body = fetch(svc.port, "/healthz")
                up = self.scrape(svc.metrics_port)[1][("quillory_database_up", frozenset())]
                if (got, up) == (status, samples_up):
                    return body
                self.assertLess(time.time(), deadline, f"/healthz stayed {got} {body}, database_up {up}")
                time.sleep(0.1)

        # The database goes away as a restart or an operator's lock-out looks to the service: its
        # connections are cut, and new ones are refused.
        run_sql(maintenance, f"ALTER DATABASE {name} ALLOW_CONNECTIONS false")
        run_sql(maintenance, f"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '{name}'")
        body = wait_for(503, 0)
        self.assertEqual(json.loads(body)["status"], "unavailable")

        run_sql(maintenance, f"ALTER DATABASE {name} ALLOW_CONNECTIONS true")
        self.assertEqual(wait_for(200, 1), b'{"status":"ok"}')


if __name__ == "__main__":
    unittest.main()
