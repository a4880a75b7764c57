"""Sign-in that cannot take the service down or tell which accounts exist, and secrets that stay
with their owner: hashing apart from the HTTP threads, throttling, bounded sessions, file modes,
connection strings without their passwords."""
import os
import pathlib
import statistics
import threading
import time
import unittest
import uuid

from harness import BACKEND, ServiceTest, fresh_database


def timed(svc, method, path, body=None):
    started = time.perf_counter()
    status, answer = svc.request(method, path, body)
    return status, answer, time.perf_counter() - started


class SignInTests(ServiceTest):
    def test_sign_in_storm_leaves_other_routes_fast(self):
        svc = self.start_service(extra=["--hash-threads", "1", "--hash-queue", "8"])
        baseline = statistics.median(timed(svc, "GET", "/plans")[2] for _ in range(20))
        stop = threading.Event()
        answers = []

        def storm():
            while not stop.is_set():
                email = f"nobody-{uuid.uuid4().hex[:8]}@example.org"
                answers.append(svc.request("POST", "/auth/login", {"email": email, "password": "guess-guess"})[0])

        threads = [threading.Thread(target=storm) for _ in range(8)]
        for t in threads:
            t.start()
        try:
            deadline = time.time() + 20
            while len(answers) < 20 and time.time() < deadline:  # the storm is under way
                time.sleep(0.05)
            during = sorted(timed(svc, "GET", "/plans")[2] for _ in range(20))
        finally:
            stop.set()
            for t in threads:
                t.join()
        self.assertTrue(set(answers) <= {401, 503}, set(answers))
        # Generous for a busy machine: hashing competes for the processor, not for the HTTP threads.
        self.assertLess(statistics.median(during), max(0.2, 20 * baseline), (baseline, during))

    def test_repeated_failures_wait_and_the_right_password_gets_in_after(self):
        svc = self.start_service(extra=["--sign-in-free-failures", "3", "--sign-in-backoff", "1"])
        _, user = svc.register(password="right-password")
        login = {"email": user["email"], "password": "wrong-password"}
        statuses = [svc.request("POST", "/auth/login", login)[0] for _ in range(4)]
        self.assertEqual(statuses, [401, 401, 401, 429])
        self.assertGreaterEqual(int(svc.last_headers["retry-after"]), 1)
        # While the account waits, even the right password is not checked.
        right = {"email": user["email"], "password": "right-password"}
        self.assertEqual(svc.request("POST", "/auth/login", right)[0], 429)
        deadline = time.time() + 15
        status = 429
        while status == 429 and time.time() < deadline:
            time.sleep(0.2)
            status = svc.request("POST", "/auth/login", right)[0]
        self.assertEqual(status, 200)
        # An address that tries too often waits too, whatever the account.
        limited = self.start_service(extra=["--sign-in-per-minute", "3"])
        cases = [("/auth/register", {"email": f"a{i}-{uuid.uuid4().hex[:6]}@example.org", "password": "secret123"}) for i in range(3)]
        cases.append(("/auth/login", {"email": "someone@example.org", "password": "secret123"}))
        got = [limited.request("POST", path, body)[0] for path, body in cases]
        self.assertEqual(got, [201, 201, 201, 429])
        self.assertGreaterEqual(int(limited.last_headers["retry-after"]), 1)

    def test_a_strangers_failures_leave_the_owner_in(self):
        """Wrong passwords from one address hold back that address only: the owner, elsewhere,
        signs in and changes the password at once."""
        svc = self.start_service(extra=["--sign-in-free-failures", "3", "--sign-in-backoff", "600"])
        token, user = svc.register(password="right-password")
        stranger, owner = "127.0.0.2", "127.0.0.1"
        cases = [
            ("sign-in", "/auth/login", None, lambda pw: {"email": user["email"], "password": pw}, 401, 200),
            ("password change", "/user/change-password", token,
             lambda pw: {"current_password": pw, "new_password": "right-password"}, 400, 200),
        ]
        for name, path, auth, body, refused, accepted in cases:
            with self.subTest(name):
                statuses = [svc.request("POST", path, body("wrong-password"), token=auth, source=stranger)[0]
                            for _ in range(5)]
                self.assertEqual(statuses, [refused] * 3 + [429] * 2)
                self.assertGreaterEqual(int(svc.last_headers["retry-after"]), 500)
                # The failing address waits even with the right password ...
                self.assertEqual(svc.request("POST", path, body("right-password"), token=auth, source=stranger)[0], 429)
                # ... while the owner's address is not slowed at all.
                status, answer = svc.request("POST", path, body("right-password"), token=auth, source=owner)
                self.assertEqual(status, accepted, answer)
                self.assertNotIn("retry-after", svc.last_headers)

    def test_refusals_take_the_same_time_whether_the_account_exists(self):
        svc = self.start_service(extra=["--sign-in-free-failures", "1000"])
        _, user = svc.register(password="right-password")
        cases = {
            "known e-mail, long password": (user["email"], "x" * 2000),
            "unknown e-mail, long password": ("nobody@example.org", "x" * 2000),
            "known e-mail, wrong password": (user["email"], "wrong-password"),
            "unknown e-mail, wrong password": ("nobody@example.org", "wrong-password"),
        }
        times = {name: [] for name in cases}
        for _ in range(7):  # interleaved, so that a busy moment weighs on every case alike
            for name, (email, password) in cases.items():
                status, _, seconds = timed(svc, "POST", "/auth/login", {"email": email, "password": password})
                self.assertEqual(status, 401, name)
                times[name].append(seconds)
        medians = {name: statistics.median(t) for name, t in times.items()}
        self.assertLess(max(medians.values()) / min(medians.values()), 2.5, medians)

    def test_sessions_per_user_are_bounded(self):
        svc = self.start_service(extra=["--max-sessions-per-user", "3"])
        first, user = svc.register(password="secret123")
        tokens = [first]
        for _ in range(4):
            status, body = svc.request("POST", "/auth/login", {"email": user["email"], "password": "secret123"})
            self.assertEqual(status, 200, body)
            tokens.append(body["token"])
        statuses = [svc.request("GET", "/user/profile", token=t)[0] for t in tokens]
        self.assertEqual(statuses, [401, 401, 200, 200, 200])


class SecretTests(ServiceTest):
    @unittest.skipUnless(BACKEND == "sqlite", "file modes are SQLite's")
    def test_database_files_are_the_owners_alone(self):
        old = os.umask(0o022)  # a common default, under which files are made readable to all
        try:
            folder = pathlib.Path(self.tmp.name) / "new" / "data"
            svc = self.start_service(database=str(folder / "quillory.db"))
            svc.register()  # a write, so the -wal and -shm files exist
        finally:
            os.umask(old)
        modes = {path.name: path.stat().st_mode & 0o777 for path in [folder.parent, folder, *folder.iterdir()]}
        # The archives' folder is the service's state folder's, beside the database by default.
        expected = {"new": 0o700, "data": 0o700, "quillory.db": 0o600, "quillory.db-wal": 0o600, "quillory.db-shm": 0o600,
                    "archives": 0o700}
        self.assertEqual({name: oct(mode) for name, mode in modes.items()}, {n: oct(m) for n, m in expected.items()})

    @unittest.skipUnless(BACKEND == "postgres", "connection strings are PostgreSQL's")
    def test_start_up_line_hides_every_password(self):
        base = fresh_database(self.tmp.name)  # postgresql://postgres@127.0.0.1:PORT/NAME; trusts any password
        host, name = base.split("@", 1)[1].split("/", 1)
        cases = [
            f"postgresql://postgres:pw-in-user-info@{host}/{name}",
            f"postgresql://postgres@{host}/{name}?password=pw-in-query&sslmode=disable",
            f"postgresql://postgres@{host}/{name}?pass%77ord=pw-encoded-name",
        ]
        for url in cases:
            with self.subTest(url=url.split("@")[0]):
                svc = self.start_service(database=url)
                token, _ = svc.register()
                self.assertEqual(svc.request("GET", "/user/profile", token=token)[0], 200)
                line = next(line for line in svc.read_log().splitlines() if "listening on" in line)
                self.assertNotIn("pw-", line)
                self.assertIn(f"{name}", line)


if __name__ == "__main__":
    unittest.main()
