"""Running the service: settings from options and environment, limits, logging, signals, expiry."""
import pathlib
import signal
import socket
import subprocess
import time
import unittest

from harness import BACKEND, SERVER, ServiceTest, poll_until, run_sql


class OperationTests(ServiceTest):
    def test_help_lists_every_setting_with_its_variable(self):
        out = subprocess.run([SERVER, "--help"], capture_output=True, text=True, check=True).stdout
        settings = ["listen", "database", "searches-in-flight", "source-cache", "free-searches-per-day", "openalex-url", "openalex-key",
                    "arxiv-url", "plan", "max-connections", "read-timeout", "source-timeout", "job-lease", "sources",
                    "contact-email", "semanticscholar-key", "semanticscholar-key-file", "pubmed-interval", "core-key-file",
                    "crossref-url", "unpaywall-url", "log-level", "max-running-per-user", "database-timeout"]
        for name in settings:
            with self.subTest(name=name):
                env = "QUILLORY_" + name.upper().replace("-", "_")
                self.assertRegex(out, rf"--{name}\b[^\n]*\(Env:{env}\)")
        self.assertIn("127.0.0.1:5000", out)
        self.assertIn("/proc/PID/cmdline", out)
        bad = subprocess.run([SERVER, "--workers", "0"], capture_output=True, text=True)
        self.assertNotEqual(bad.returncode, 0)

    def test_bad_source_settings_are_refused(self):
        secret = "s3cr3t\nX-Injected: 1"
        key_file = pathlib.Path(self.tmp.name) / "empty.key"
        key_file.write_text("\n")
        cases = [
            (["--sources", "openalex,scholar"], "--sources"),
            (["--sources", "core"], "no search source is on"),  # CORE without a key
            (["--contact-email", "not an address"], "--contact-email"),
            (["--pubmed-key", secret], "--pubmed-key"),
            (["--core-key-file", "/nonexistent/core.key"], "--core-key-file"),
            (["--core-key-file", str(key_file)], "--core-key-file"),
            (["--core-key", "k", "--core-key-file", str(key_file)], "--core-key-file"),
            (["--crossref-url", "ftp://example.org"], "--crossref-url"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                run = subprocess.run([SERVER, "--database", str(pathlib.Path(self.tmp.name) / "x.db"), *args],
                                     capture_output=True, text=True, timeout=10)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(message, run.stderr + run.stdout)
                self.assertNotIn("s3cr3t", run.stderr + run.stdout)

    def test_settings_from_environment(self):
        svc = self.start_service(env={"QUILLORY_FREE_SEARCHES_PER_DAY": "1", "QUILLORY_OPENALEX_KEY": "k-123",
                                      "QUILLORY_PLAN": "7d:Week:7:5,30d:Month:30:12.5"})
        token, user = svc.register()
        self.assertEqual(user["free_searches_today"], 1)
        sid = svc.create_search(token)["id"]
        svc.wait_for_end(token, sid)
        asked = [r["query"] for r in self.replay.requests if r["path"].endswith("/openalex/works")]
        self.assertEqual(asked[-1]["api_key"], ["k-123"])
        plans = svc.request("GET", "/plans")[1]["plans"]
        self.assertEqual([(p["id"], p["days"], p["price"]) for p in plans], [("7d", 7, 5.0), ("30d", 30, 12.5)])

    def test_log_has_a_line_per_request_and_no_secrets(self):
        svc = self.start_service()
        token, user = svc.register(password="very-secret-pw")
        svc.request("POST", "/auth/login", {"email": user["email"], "password": "very-secret-pw"})
        svc.request("GET", "/user/profile", token=token)
        log = svc.read_log()
        for line in ("POST /api/v1/auth/register 201", "POST /api/v1/auth/login 200", "GET /api/v1/user/profile 200"):
            self.assertIn(line, log)
        self.assertNotIn(token, log)
        self.assertNotIn("very-secret-pw", log)

    def test_log_level_leaves_out_the_lines_below_it(self):
        svc = self.start_service(openalex="fail", arxiv="fail", extra=["--log-level", "warn"])
        token, _ = svc.register()
        sid = svc.create_search(token)["id"]
        self.assertEqual(svc.wait_for_end(token, sid)["status"], "failed")
        log = svc.read_log()
        self.assertIn(f"search {sid} failed", log)
        self.assertNotIn("listening on", log)
        self.assertNotIn("POST /api/v1/search 201", log)
        bad = subprocess.run([SERVER, "--database", str(pathlib.Path(self.tmp.name) / "x.db"), "--log-level", "verbose"],
                             capture_output=True, text=True, timeout=10)
        self.assertNotEqual(bad.returncode, 0)
        self.assertIn("--log-level", bad.stderr + bad.stdout)

    def test_slow_and_oversized_requests_are_cut_off(self):
        svc = self.start_service(extra=["--read-timeout", "1"])
        # Just past a limit a request is answered, then the connection closes; far past it, or
        # never finished, the connection closes without an answer.
        cases = [
            ("headers never finished", b"GET /api/v1/plans HTTP/1.1\r\nHost: x\r\n", b""),
            ("header too large", b"GET /api/v1/plans HTTP/1.1\r\nX-Big: " + b"a" * 20000 + b"\r\n\r\n", b"HTTP/1.1 431 "),
            ("header far too large", b"GET /api/v1/plans HTTP/1.1\r\nX-Big: " + b"a" * 200000 + b"\r\n\r\n", b""),
            ("URL too long", b"GET /api/v1/plans?" + b"a" * 20000 + b" HTTP/1.1\r\n\r\n", b"HTTP/1.1 414 "),
            ("URL far too long", b"GET /api/v1/plans?" + b"a" * 200000 + b" HTTP/1.1\r\n\r\n", b""),
            ("body far too large", b"POST /api/v1/auth/login HTTP/1.1\r\nContent-Length: 5000000\r\n\r\n" + b"{" * 65536, b""),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                with socket.create_connection(("127.0.0.1", svc.port)) as s:
                    s.settimeout(5)
                    started = time.time()
                    answer = b""
                    try:
                        s.sendall(data)
                        while chunk := s.recv(65536):  # until the service closes the connection
                            answer += chunk
                    except (ConnectionResetError, BrokenPipeError):
                        pass
                    if expected:
                        self.assertTrue(answer.startswith(expected), answer[:100])
                    else:
                        self.assertEqual(answer, b"", "the connection should be closed without an answer")
                    self.assertLess(time.time() - started, 4)
        # The service still serves others.
        self.assertEqual(svc.request("GET", "/plans")[0], 200)

    def test_connections_beyond_the_limit_wait(self):
        svc = self.start_service(extra=["--max-connections", "2"])
        request = b"GET /api/v1/plans HTTP/1.1\r\nHost: x\r\n\r\n"
        held = [socket.create_connection(("127.0.0.1", svc.port)) for _ in range(2)]
        for s in held:  # make sure both were accepted and are being served
            s.sendall(request)
            s.settimeout(5)
            self.assertIn(b"200 OK", s.recv(65536))
        extra = socket.create_connection(("127.0.0.1", svc.port))
        extra.sendall(request)
        extra.settimeout(0.5)
        with self.assertRaises(socket.timeout):
            extra.recv(65536)
        held[0].close()
        extra.settimeout(5)
        self.assertIn(b"200 OK", extra.recv(65536))
        extra.close()
        held[1].close()

    def test_stops_cleanly_on_sigint(self):
        svc = self.start_service()
        token, _ = svc.register()
        self.assertEqual(svc.stop(signal.SIGINT), 0)
        self.assertIn("stopped", svc.read_log())

    def test_expired_token_and_paid_access(self):
        svc = self.start_service(extra=["--free-searches-per-day", "1"])
        token, user = svc.register()
        svc.create_search(token)
        self.assertEqual(svc.request("POST", "/search", {"query": "graphene"}, token=token)[0], 429)
        cases = [
            ("subscription", "has_subscription = 1, access_until = NULL", 201),
            ("access until a future day", "has_subscription = 0, access_until = '2999-01-01T00:00:00Z'", 201),
            ("access that ran out", "has_subscription = 0, access_until = '2001-01-01T00:00:00Z'", 429),
        ]
        for name, assignment, status in cases:
            with self.subTest(name):
                run_sql(svc.database, f"UPDATE users SET {assignment} WHERE id = {user['id']}")
                got, body = svc.request("POST", "/search", {"query": "graphene"}, token=token)
                self.assertEqual(got, status, body)
        # Changed behind the service's back, the session is checked again once its cached check is
        # older than --session-cache-ms (1 s).
        run_sql(svc.database, f"UPDATE sessions SET expires_at = 1 WHERE user_id = {user['id']}")
        status, body = poll_until(lambda: svc.request("GET", "/user/profile", token=token), lambda got: got[0] != 200,
                                  timeout=10)
        self.assertEqual((status, body["error"]), (401, "Invalid or expired token"))

    @unittest.skipUnless(BACKEND == "postgres", "only a database server can drop connections")
    def test_dropped_database_connections_are_opened_again(self):
        svc = self.start_service()
        token, _ = svc.register()
        for _ in range(10):  # use every pooled connection
            svc.request("GET", "/searches", token=token)
        run_sql(svc.database, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                              "WHERE datname = current_database() AND pid <> pg_backend_pid()")
        statuses = [svc.request("GET", "/user/profile", token=token)[0] for _ in range(10)]
        self.assertEqual(statuses, [200] * 10)
        sid = svc.create_search(token)["id"]
        self.assertEqual(svc.wait_for_end(token, sid)["status"], "completed")


if __name__ == "__main__":
    unittest.main()
