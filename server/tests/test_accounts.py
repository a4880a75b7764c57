"""Accounts over HTTP: registration, sign-in, tokens, profile, password change, plans, stats."""
import subprocess
import threading
import time
import unittest
import uuid

from harness import BACKEND, PG_BIN, ServiceTest

USER_KINDS = {
    "id": int, "email": str, "username": (str, type(None)), "is_admin": bool, "is_active": bool,
    "created_at": str, "access_until": (str, type(None)), "has_subscription": bool,
    "free_searches_today": int, "preferred_language": str, "referral_code": str,
    "referral_credits": float, "is_public": bool, "institution_id": (int, type(None)),
}


class AccountTests(ServiceTest):
    def setUp(self):
        super().setUp()
        self.svc = self.start_service()

    def assert_user_record(self, user):
        self.assertEqual(set(user), set(USER_KINDS))
        for key, kind in USER_KINDS.items():
            self.assertIsInstance(user[key], kind, key)
            if kind is int:
                self.assertNotIsInstance(user[key], bool, key)

    def test_register_sign_in_and_profile(self):
        status, body = self.svc.request("POST", "/auth/register", {"email": "  Ada@Example.ORG ", "password": "secret1"})
        self.assertEqual(status, 201, body)
        self.assertEqual(len(body["token"]), 64)
        user = body["user"]
        self.assert_user_record(user)
        self.assertEqual(user["email"], "ada@example.org")
        self.assertEqual(user["free_searches_today"], 100)
        self.assertEqual(user["referral_credits"], 0.0)

        status, again = self.svc.request("POST", "/auth/register", {"email": "ADA@example.org", "password": "secret1"})
        self.assertEqual((status, again["error"]), (409, "An account with this email already exists"))

        status, wrong = self.svc.request("POST", "/auth/login", {"email": "ada@example.org", "password": "secret2"})
        self.assertEqual((status, wrong["error"]), (401, "Invalid email or password"))
        status, unknown = self.svc.request("POST", "/auth/login", {"email": "nobody@example.org", "password": "secret1"})
        self.assertEqual((status, unknown["error"]), (401, "Invalid email or password"))

        status, login = self.svc.request("POST", "/auth/login", {"email": "Ada@example.org", "password": "secret1"})
        self.assertEqual(status, 200, login)
        self.assertNotEqual(login["token"], body["token"])
        for token in (body["token"], login["token"]):
            status, profile = self.svc.request("GET", "/user/profile", token=token)
            self.assertEqual((status, profile["user"]["id"]), (200, user["id"]))

    def test_tokens_that_are_refused(self):
        token, _ = self.svc.register()
        cases = [
            ("no header", {}),
            ("not bearer", {"Authorization": "Basic " + token}),
            ("malformed", {"Authorization": "Bearer abc"}),
            ("unknown", {"Authorization": "Bearer " + "0" * 64}),
            ("altered", {"Authorization": "Bearer " + token[:-1] + ("0" if token[-1] != "0" else "1")}),
        ]
        for name, headers in cases:
            for path in ("/user/profile", "/user/stats", "/searches"):
                with self.subTest(name, path=path):
                    status, body = self.svc.request("GET", path, headers=headers)
                    self.assertEqual(status, 401)
                    self.assertIsInstance(body["error"], str)

    def test_profile_update(self):
        token, user = self.svc.register()
        cases = [
            ({"username": "  Ada  "}, 200, {"username": "Ada", "preferred_language": "en"}),
            ({"preferred_language": "de"}, 200, {"username": "Ada", "preferred_language": "de"}),
            ({"username": "Grace", "preferred_language": "FR"}, 200, {"username": "Grace", "preferred_language": "fr"}),
            ({}, 200, {"username": "Grace", "preferred_language": "fr"}),
            ({"username": "x" * 51}, 400, None),
            ({"preferred_language": "klingon"}, 400, None),
            ({"username": 5}, 400, None),
        ]
        for body, status, expected in cases:
            with self.subTest(body=body):
                got_status, answer = self.svc.request("PUT", "/user/profile", body, token=token)
                self.assertEqual(got_status, status, answer)
                if expected:
                    self.assert_user_record(answer["user"])
                    for k, v in expected.items():
                        self.assertEqual(answer["user"][k], v)
                else:
                    self.assertIsInstance(answer["error"], str)

    def test_password_change_ends_other_sessions(self):
        email = "grace@example.org"
        first, _ = self.svc.register(email, "oldpass1")
        status, login = self.svc.request("POST", "/auth/login", {"email": email, "password": "oldpass1"})
        second = login["token"]

        status, body = self.svc.request("POST", "/user/change-password",
                                        {"current_password": "wrong", "new_password": "newpass1"}, token=first)
        self.assertEqual((status, body["error"]), (400, "Current password is incorrect"))
        status, body = self.svc.request("POST", "/user/change-password",
                                        {"current_password": "oldpass1", "new_password": "short"}, token=first)
        self.assertEqual(status, 400)
        status, body = self.svc.request("POST", "/user/change-password",
                                        {"current_password": "oldpass1", "new_password": "newpass1"}, token=first)
        self.assertEqual(status, 200, body)

        self.assertEqual(self.svc.request("GET", "/user/profile", token=first)[0], 200)
        self.assertEqual(self.svc.request("GET", "/user/profile", token=second)[0], 401)
        self.assertEqual(self.svc.request("POST", "/auth/login", {"email": email, "password": "oldpass1"})[0], 401)
        self.assertEqual(self.svc.request("POST", "/auth/login", {"email": email, "password": "newpass1"})[0], 200)

    def test_referral_codes(self):
        _, owner = self.svc.register()
        status, body = self.svc.request("POST", "/auth/register",
                                        {"email": "new@example.org", "password": "secret1", "referral_code": "NOSUCHCODE"})
        self.assertEqual((status, body["error"]), (400, "Invalid referral code"))
        status, body = self.svc.request("POST", "/auth/register", {"email": "new@example.org", "password": "secret1",
                                                                   "referral_code": owner["referral_code"].lower()})
        self.assertEqual(status, 201, body)
        self.assertNotEqual(body["user"]["referral_code"], owner["referral_code"])
        status, login = self.svc.request("POST", "/auth/login", {"email": owner["email"], "password": "secret123"})
        self.assertEqual(login["user"]["referral_credits"], 1.0)

    def test_plans_and_stats(self):
        status, body = self.svc.request("GET", "/plans")
        self.assertEqual(status, 200)
        self.assertEqual([p["id"] for p in body["plans"]], ["1day", "1week", "1month"])
        for plan in body["plans"]:
            self.assertIsInstance(plan["days"], int)
            self.assertIsInstance(plan["price"], float)
            self.assertEqual(plan["currency"], "EUR")
        token, _ = self.svc.register()
        status, stats = self.svc.request("GET", "/user/stats", token=token)
        self.assertEqual(stats, {"total_searches": 0, "completed_searches": 0, "total_papers_found": 0,
                                 "free_searches_remaining": 100})

    def test_simultaneous_registrations_of_one_email(self):
        """Of two registrations of one e-mail at once, one makes the account and the other is told
        it exists; neither the e-mail nor a password hash reaches the log."""
        svc = self.start_service(extra=["--hash-threads", "2"])
        email = f"twice-{uuid.uuid4().hex[:8]}@example.org"
        answers = []

        def register(password):
            answers.append(svc.request("POST", "/auth/register", {"email": email, "password": password}))

        threads = [threading.Thread(target=register, args=(f"password-{i}",)) for i in range(2)]
        if BACKEND == "postgres":
            # Both requests find no account, then wait to insert theirs while the table is locked,
            # so the second insert meets the first one's row.
            holder = subprocess.Popen([f"{PG_BIN}/psql", "-q", "-v", "ON_ERROR_STOP=1", "-d", svc.database],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            holder.stdin.write("BEGIN;\nLOCK TABLE users IN EXCLUSIVE MODE;\n\\echo locked\n")
            holder.stdin.flush()
            self.assertEqual(holder.stdout.readline().strip(), "locked")
            try:
                for t in threads:
                    t.start()
                waiting = "SELECT count(*) FROM pg_locks WHERE relation = 'users'::regclass AND NOT granted"
                deadline = time.time() + 30
                while self.query(svc.database, waiting) != "2":
                    self.assertLess(time.time(), deadline, "the registrations never reached their insert")
                    time.sleep(0.05)
            finally:
                holder.communicate("COMMIT;\n", timeout=30)
        else:
            # SQLite takes the write lock before looking for the e-mail: the second one finds it.
            for t in threads:
                t.start()
        for t in threads:
            t.join(timeout=60)
        self.assertEqual(sorted(status for status, _ in answers), [201, 409], answers)
        self.assertIn((409, {"error": "An account with this email already exists"}), answers)
        log = svc.read_log()
        self.assertNotIn(email, log)
        self.assertNotIn("$argon2", log)

    @staticmethod
    def query(database, statement):
        return subprocess.run([f"{PG_BIN}/psql", "-At", "-d", database, "-c", statement], check=True,
                              capture_output=True, text=True).stdout.strip()

    def test_bad_input(self):
        token, _ = self.svc.register()
        cases = [
            ("POST", "/auth/register", b"not json", 400),
            ("POST", "/auth/register", b"[1, 2]", 400),
            ("POST", "/auth/register", b"", 400),
            ("POST", "/auth/register", b'{"email": "a@b.org"}', 400),
            ("POST", "/auth/register", b'{"email": 7, "password": "secret1"}', 400),
            ("POST", "/auth/register", b'{"email": "no-at-sign", "password": "secret1"}', 400),
            ("POST", "/auth/register", b'{"email": "x@y.org", "password": "12345"}', 400),
            ("POST", "/auth/register", b'{"email": "x@y.org", "password": ["secret1"]}', 400),
            ("POST", "/auth/login", b'{"email": "x@y.org"}', 400),
            ("POST", "/auth/login", b'{"email": "x@y.org", "password": null}', 400),
            ("POST", "/user/change-password", b'{"current_password": "secret123"}', 400),
            ("PUT", "/user/profile", b'"text"', 400),
            ("POST", "/auth/register", b'{"email": "' + b"a" * (1536 * 1024) + b'@b.org", "password": "x"}', 413),
            ("GET", "/no/such/route", None, 404),
        ]
        for method, path, raw, status in cases:
            with self.subTest(method=method, path=path, body=(raw or b"")[:40]):
                got, body = self.svc.request(method, path, raw=raw, token=token)
                self.assertEqual(got, status, body)
                self.assertIsInstance(body, dict)
                self.assertIsInstance(body.get("error"), str)


if __name__ == "__main__":
    unittest.main()
