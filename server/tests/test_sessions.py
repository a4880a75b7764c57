"""Sessions the service keeps checked in memory (--session-cache-ms): a session this process ends is
refused at once; one another process ends is refused within the cache's trust, never later."""
import os
import subprocess
import time
import unittest

from harness import BACKEND, SERVER, ServiceTest, fresh_database

TRUST_MS = 3000
TRUST = TRUST_MS / 1000


class SessionCacheTests(ServiceTest):
    def service(self, database=None, *extra):
        return self.start_service(database, extra=["--session-cache-ms", str(TRUST_MS), *extra])

    def admin(self, database, *args):
        env = {**os.environ, "QUILLORY_DATABASE": database}
        done = subprocess.run([SERVER, *args], capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)

    def answers_after(self, svc, token, revoke):
        """Checks the token (so that it is cached), runs `revoke`, then asks with the token until
        the trust has run out and a second more: each answer's status with when it was sent, in
        seconds after `revoke` returned."""
        self.assertEqual(svc.request("GET", "/searches", token=token)[0], 200)
        revoke()
        revoked = time.monotonic()
        answers = []
        while not answers or answers[-1][0] < TRUST + 1:
            sent = time.monotonic() - revoked
            answers.append((sent, svc.request("GET", "/searches", token=token)[0]))
        return answers

    def assert_refused_within_trust(self, answers):
        late = [status for sent, status in answers if sent > TRUST]
        self.assertTrue(late)
        self.assertEqual(set(late), {401}, answers)
        # The first answer came from the cache: without it this bound would tell nothing.
        self.assertEqual(answers[0][1], 200, answers)

    def test_a_session_ended_by_another_process_is_refused_within_the_trust(self):
        svc = self.service()
        cases = [("users reset-password", "ada@example.org"), ("users delete", "lin@example.org")]
        for task, email in cases:
            with self.subTest(task):
                token, _ = svc.register(email)
                revoke = lambda: self.admin(svc.database, *task.split(), email)  # noqa: E731
                self.assert_refused_within_trust(self.answers_after(svc, token, revoke))

    @unittest.skipUnless(BACKEND == "postgres", "several services share a PostgreSQL database only")
    def test_a_password_changed_through_another_service_ends_sessions_there_within_the_trust(self):
        database = fresh_database(self.tmp.name)
        here, there = self.service(database), self.service(database)
        email = "grace@example.org"
        token, _ = here.register(email, "oldpass1")
        status, login = there.request("POST", "/auth/login", {"email": email, "password": "oldpass1"})
        self.assertEqual(status, 200, login)

        def change():
            status, body = there.request("POST", "/user/change-password",
                                         {"current_password": "oldpass1", "new_password": "newpass1"},
                                         token=login["token"])
            self.assertEqual(status, 200, body)

        self.assert_refused_within_trust(self.answers_after(here, token, change))
        self.assertEqual(there.request("GET", "/searches", token=login["token"])[0], 200)

    def test_a_session_this_process_ends_is_refused_at_once(self):
        # A trust of a minute: a refusal within this test comes from the revocation, not from time.
        svc = self.start_service(extra=["--session-cache-ms", "60000", "--max-sessions-per-user", "2"])

        def sign_in(email, password="secret123"):
            status, body = svc.request("POST", "/auth/login", {"email": email, "password": password})
            self.assertEqual(status, 200, body)
            return body["token"]

        def change_password(email, keep):
            status, body = svc.request("POST", "/user/change-password",
                                       {"current_password": "secret123", "new_password": "newpass1"}, token=keep)
            self.assertEqual(status, 200, body)

        cases = [
            ("a password change ends the other sessions", change_password),
            ("a sign-in past --max-sessions-per-user ends the oldest", lambda email, keep: sign_in(email)),
        ]
        for i, (name, end) in enumerate(cases):
            with self.subTest(name):
                email = f"user{i}@example.org"
                ended, _ = svc.register(email)
                kept = sign_in(email)
                for token in (ended, kept):
                    self.assertEqual(svc.request("GET", "/searches", token=token)[0], 200)
                end(email, kept)
                self.assertEqual(svc.request("GET", "/searches", token=ended)[0], 401)
                self.assertEqual(svc.request("GET", "/searches", token=kept)[0], 200)


if __name__ == "__main__":
    unittest.main()
