"""Operators' tasks (quillory-server users ..., migrate, check) on the database of a running
service, seen through the service's API and the database itself."""
import datetime
import os
import pathlib
import re
import sqlite3
import subprocess
import tempfile
import unittest

from harness import BACKEND, PG_BIN, SERVER, ServiceTest, fresh_database, run_sql


def count_rows(database, query):
    if BACKEND == "sqlite":
        with sqlite3.connect(database) as conn:
            return conn.execute(query).fetchone()[0]
    out = subprocess.run([f"{PG_BIN}/psql", "-tA", "-v", "ON_ERROR_STOP=1", "-d", database, "-c", query],
                         check=True, capture_output=True, text=True).stdout
    return int(out.strip())


class AdminTests(ServiceTest):
    def setUp(self):
        super().setUp()
        self.svc = self.start_service()

    def admin(self, *args, stdin=None, database=None, options=()):
        """Runs a task on the service's database, given by the environment as the service may be."""
        env = {**os.environ, "QUILLORY_DATABASE": database or self.svc.database}
        return subprocess.run([SERVER, *args, *options], input=stdin, capture_output=True, text=True, env=env, timeout=60)

    def signs_in(self, email, password):
        return self.svc.request("POST", "/auth/login", {"email": email, "password": password})[0] == 200

    def test_grant_and_revoke_show_in_the_profile(self):
        token, user = self.svc.register("ada@example.org")
        done = self.admin("users", "grant", " ADA@example.org ", "1week")
        self.assertEqual(done.returncode, 0, done.stderr)
        profile = self.svc.request("GET", "/user/profile", token=token)[1]["user"]
        self.assertTrue(profile["has_subscription"])
        until = datetime.datetime.strptime(profile["access_until"], "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)
        expected = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=7)
        self.assertLess(abs((until - expected).total_seconds()), 120)
        # Options may follow the task's name too.
        listed = self.admin("users", "list", options=["--database", self.svc.database])
        self.assertEqual(listed.returncode, 0, listed.stderr)
        header, *rows = listed.stdout.splitlines()
        self.assertEqual(header.split(), ["ID", "EMAIL", "USERNAME", "ACCESS", "CREATED"])
        self.assertEqual([row.split() for row in rows],
                         [[str(user["id"]), "ada@example.org", "-", "until", profile["access_until"], user["created_at"]]])

        done = self.admin("users", "revoke", "ada@example.org")
        self.assertEqual(done.returncode, 0, done.stderr)
        profile = self.svc.request("GET", "/user/profile", token=token)[1]["user"]
        self.assertEqual((profile["has_subscription"], profile["access_until"]), (False, None))

    def test_grant_keeps_a_standing_subscription(self):
        token, user = self.svc.register("lin@example.org")
        run_sql(self.svc.database, f"UPDATE users SET has_subscription = 1 WHERE id = {user['id']}")
        done = self.admin("users", "grant", "lin@example.org", "1day")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("the standing subscription goes on", done.stdout)
        self.assertEqual(count_rows(self.svc.database, f"SELECT has_subscription FROM users WHERE id = {user['id']}"), 1)
        self.assertIn("subscription", self.admin("users", "list").stdout.splitlines()[1].split())
        self.assertTrue(self.svc.request("GET", "/user/profile", token=token)[1]["user"]["has_subscription"])

        done = self.admin("users", "revoke", "lin@example.org")
        self.assertEqual(done.returncode, 0, done.stderr)
        profile = self.svc.request("GET", "/user/profile", token=token)[1]["user"]
        self.assertEqual((profile["has_subscription"], profile["access_until"]), (False, None))

    def test_reset_password_ends_sessions_and_replaces_the_password(self):
        email = "grace@example.org"
        token, _ = self.svc.register(email, "oldpass1")
        done = self.admin("users", "reset-password", email)
        self.assertEqual(done.returncode, 0, done.stderr)
        printed = done.stdout.strip()
        self.assertRegex(printed, r"^\S{16,}$")
        self.assertEqual(self.svc.request("GET", "/user/profile", token=token)[0], 401)
        self.assertFalse(self.signs_in(email, "oldpass1"))
        self.assertTrue(self.signs_in(email, printed))

        done = self.admin("users", "reset-password", "--stdin", email, stdin="chosen-pass\n")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn("chosen-pass", done.stdout + done.stderr)
        self.assertFalse(self.signs_in(email, printed))
        self.assertTrue(self.signs_in(email, "chosen-pass"))
        refused = self.admin("users", "reset-password", "--stdin", email, stdin="short\n")
        self.assertEqual(refused.returncode, 1)
        self.assertTrue(self.signs_in(email, "chosen-pass"))

    def test_delete_removes_the_account_with_everything_it_owns(self):
        token, gone = self.svc.register("gone@example.org")
        other_token, other = self.svc.register("stays@example.org")
        search = self.svc.create_search(token)
        self.assertEqual(self.svc.wait_for_end(token, search["id"])["status"], "completed")
        self.assertEqual(self.svc.request("GET", f"/search/{search['id']}/download", token=token)[0], 200)
        kept = self.svc.create_search(other_token)
        archive_files = pathlib.Path(self.svc.state_dir) / "archives" / str(search["id"])
        self.assertTrue(archive_files.is_dir())

        done = self.admin("users", "delete", "gone@example.org", options=["--state-dir", self.svc.state_dir])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertRegex(done.stdout, r"deleted gone@example.org with 1 searches, [1-9]\d* papers, 1 archives and 1 sessions")
        owned = {
            "users": f"SELECT COUNT(*) FROM users WHERE id = {gone['id']}",
            "searches": f"SELECT COUNT(*) FROM searches WHERE user_id = {gone['id']}",
            "papers": f"SELECT COUNT(*) FROM papers WHERE search_id = {search['id']}",
            "archives": f"SELECT COUNT(*) FROM archives WHERE search_id = {search['id']}",
            "sessions": f"SELECT COUNT(*) FROM sessions WHERE user_id = {gone['id']}",
            "search_counts": f"SELECT COUNT(*) FROM search_counts WHERE user_id = {gone['id']}",
            "search_turns": f"SELECT COUNT(*) FROM search_turns WHERE user_id = {gone['id']}",
            "idempotency_keys": f"SELECT COUNT(*) FROM idempotency_keys WHERE user_id = {gone['id']}",
        }
        for table, query in owned.items():
            with self.subTest(table=table):
                self.assertEqual(count_rows(self.svc.database, query), 0)
        self.assertFalse(archive_files.exists())
        self.assertFalse(self.signs_in("gone@example.org", "secret123"))
        self.assertEqual(self.svc.request("GET", "/user/profile", token=token)[0], 401)
        self.assertEqual(self.svc.request("GET", f"/search/{kept['id']}/status", token=other_token)[0], 200)
        self.assertEqual(count_rows(self.svc.database, f"SELECT COUNT(*) FROM users WHERE id = {other['id']}"), 1)
        self.assertEqual(count_rows(self.svc.database, f"SELECT SUM(n) FROM search_counts WHERE user_id = {other['id']}"), 1)

    def test_unknown_account_or_plan_changes_nothing(self):
        self.svc.register("ada@example.org", "secret123")
        before = self.admin("users", "list").stdout
        cases = [
            (("users", "grant", "nobody@example.org", "1week"), "no account has the e-mail 'nobody@example.org'"),
            (("users", "grant", "ada@example.org", "gold"), "no plan 'gold'; the plans (--plan) are 1day, 1week, 1month"),
            (("users", "revoke", "nobody@example.org"), "no account"),
            (("users", "reset-password", "nobody@example.org"), "no account"),
            (("users", "delete", "nobody@example.org"), "no account"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                done = self.admin(*args)
                self.assertEqual((done.returncode, done.stdout), (1, ""))
                self.assertIn(message, done.stderr)
        self.assertEqual(self.admin("users", "list").stdout, before)
        self.assertTrue(self.signs_in("ada@example.org", "secret123"))

    def test_users_tasks_create_no_database(self):
        if BACKEND != "sqlite":
            self.skipTest("connecting never creates a PostgreSQL database")
        missing = os.path.join(tempfile.mkdtemp(dir=self.tmp.name), "typo", "quillory.db")
        cases = [
            (("users", "grant", "ada@example.org", "gold"), "no plan 'gold'"),
            (("users", "grant", "ada@example.org", "1week"), "no database at"),
            (("users", "list"), "no database at"),
            (("users", "revoke", "ada@example.org"), "no database at"),
            (("users", "delete", "ada@example.org"), "no database at"),
            (("users", "reset-password", "--stdin", "ada@example.org"), "no database at"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                done = self.admin(*args, database=missing, stdin="long-enough\n")
                self.assertEqual((done.returncode, done.stdout), (1, ""))
                self.assertIn(message, done.stderr)
                self.assertFalse(os.path.exists(os.path.dirname(missing)))

    def test_migrate_and_check(self):
        fresh = fresh_database(tempfile.mkdtemp(dir=self.tmp.name))
        versions = []
        for _ in range(2):  # the second run finds nothing to do
            done = self.admin("migrate", database=fresh)
            self.assertEqual(done.returncode, 0, done.stderr)
            versions += re.findall(r"at schema version (\d+)$", done.stdout.strip())
        self.assertEqual(len(versions), 2)
        self.assertEqual(versions[0], versions[1])
        self.assertGreater(int(versions[0]), 0)

        service_options = [arg for arg in self.svc.args if arg != "--database" and arg != self.svc.database]
        cases = [
            ("the service's settings", self.svc.database, service_options, 0, ["source OpenAlex (openalex, search): on",
                                                                             "source Crossref (crossref, search): off: not chosen by --sources",
                                                                             "ok"]),
            ("no search source", self.svc.database, ["--sources", "unpaywall"], 1, ["problem: no search source is on"]),
            ("no database", "/proc/quillory/none.db", service_options, 1, ["problems found"]),
        ]
        for name, database, options, code, lines in cases:
            with self.subTest(name):
                done = self.admin("check", database=database, options=options)
                self.assertEqual(done.returncode, code, done.stdout + done.stderr)
                for line in lines:
                    self.assertIn(line, done.stdout.splitlines())


if __name__ == "__main__":
    unittest.main()
