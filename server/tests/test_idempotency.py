"""Idempotency-Key on the creating routes: a repeat gets the first answer, and the work is done once."""
import http.client
import json
import threading
import time
import unittest
import uuid

from harness import ServiceTest, run_sql

SEARCH = {"query": "graphene sensors", "year_start": 2018, "year_end": 2026, "num_results": 20}
FAR_FUTURE = 4102444800  # 2100-01-01


def new_key():
    return str(uuid.uuid4())


def new_account():
    return {"email": f"user-{uuid.uuid4().hex[:8]}@example.org", "password": "secret123"}


class IdempotencyTests(ServiceTest):
    def setUp(self):
        super().setUp()
        self.svc = self.start_service()
        self.token, self.user = self.svc.register()

    def post(self, route, body, key, token=None, svc=None):
        return (svc or self.svc).request("POST", route, body, token=token, headers={"Idempotency-Key": key})

    def searches_made(self, token=None):
        """(searches listed, free searches left) of a user."""
        stats = self.svc.request("GET", "/user/stats", token=token or self.token)[1]
        return stats["total_searches"], stats["free_searches_remaining"]

    def repeat(self, route, body, token=None):
        """Sends one request three times under one key; every answer must be the first one."""
        key = new_key()
        first = self.post(route, body, key, token)
        self.assertNotIn("idempotent-replayed", self.svc.last_headers)
        for _ in range(2):
            self.assertEqual(self.post(route, body, key, token), first)
            self.assertEqual(self.svc.last_headers.get("idempotent-replayed"), "true")
        return key, first

    def test_repeated_registration_makes_one_account(self):
        account = new_account()
        _, (status, first) = self.repeat("/auth/register", account)
        self.assertEqual(status, 201, first)
        status, profile = self.svc.request("GET", "/user/profile", token=first["token"])
        self.assertEqual((status, profile["user"]["id"]), (200, first["user"]["id"]))
        # Another key is another action, which finds the account the first one made.
        self.assertEqual(self.post("/auth/register", account, new_key()),
                         (409, {"error": "An account with this email already exists"}))

    def test_repeated_search_is_made_and_counted_once(self):
        key, (status, first) = self.repeat("/search", SEARCH, self.token)
        self.assertEqual(status, 201, first)
        self.assertEqual(self.searches_made(), (1, 99))
        # The kept answer is the first one, not the search as it is now.
        self.svc.wait_for_end(self.token, first["search"]["id"])
        self.assertEqual(self.post("/search", SEARCH, key, self.token), (201, first))

        status, second = self.post("/search", SEARCH, new_key(), self.token)
        self.assertEqual(status, 201, second)
        self.assertNotEqual(second["search"]["id"], first["search"]["id"])
        self.assertEqual(self.searches_made(), (2, 98))

    def test_a_key_belongs_to_one_user_and_route(self):
        other, _ = self.svc.register()
        key = new_key()
        mine = self.post("/search", SEARCH, key, self.token)
        theirs = self.post("/search", SEARCH, key, other)
        self.assertEqual((mine[0], theirs[0]), (201, 201))
        self.assertNotEqual(mine[1]["search"]["id"], theirs[1]["search"]["id"])
        self.assertEqual(self.post("/search", SEARCH, key, other), theirs)
        self.assertEqual(self.post("/search", SEARCH, key, self.token), mine)
        self.assertEqual(self.searches_made(other), (1, 99))
        self.assertEqual(self.post("/auth/register", new_account(), key)[0], 201)

    def test_same_key_with_another_body_is_refused(self):
        account, other_account = new_account(), new_account()
        cases = [
            ("/auth/register", account, other_account, None),
            ("/search", SEARCH, {**SEARCH, "query": "carbon nanotubes"}, self.token),
            ("/search", SEARCH, {**SEARCH, "num_results": 30}, self.token),
        ]
        for route, body, other_body, token in cases:
            with self.subTest(route=route, other=other_body):
                key = new_key()
                first = self.post(route, body, key, token)
                self.assertEqual(first[0], 201, first)
                status, answer = self.post(route, other_body, key, token)
                self.assertEqual(status, 422, answer)
                self.assertEqual(set(answer), {"error"})
                self.assertIn("Idempotency-Key", answer["error"])
                self.assertEqual(self.post(route, body, key, token), first)
        self.assertEqual(self.searches_made(), (2, 98))
        self.assertEqual(self.svc.request("POST", "/auth/login", other_account)[0], 401)

    def test_malformed_keys_are_refused_before_acting(self):
        account = new_account()
        bad = [("empty", ""), ("blank", "   "), ("too long", "k" * 256), ("tab inside", "abc\tdef"),
               ("not ASCII", "cl\u00e9"), ("empty quotes", '""')]
        for name, key in bad:
            for route, body, token in (("/auth/register", account, None), ("/search", SEARCH, self.token)):
                with self.subTest(name, route=route):
                    status, answer = self.post(route, body, key, token)
                    self.assertEqual(status, 400, answer)
                    self.assertEqual(set(answer), {"error"})
        # Sent twice, the header is ambiguous.
        conn = http.client.HTTPConnection("127.0.0.1", self.svc.port, timeout=30)
        data = json.dumps(account).encode()
        conn.putrequest("POST", "/api/v1/auth/register")
        for header, value in (("Idempotency-Key", new_key()), ("Idempotency-Key", new_key()),
                              ("Content-Type", "application/json"), ("Content-Length", str(len(data)))):
            conn.putheader(header, value)
        conn.endheaders(data)
        response = conn.getresponse()
        self.assertEqual((response.status, set(json.loads(response.read()))), (400, {"error"}))
        conn.close()
        self.assertEqual(self.searches_made(), (0, 100))
        self.assertEqual(self.svc.request("POST", "/auth/register", account)[0], 201)

        # The longest key, and the quoted form naming the same key as the bare one.
        long_key = "k" * 255
        first = self.post("/search", SEARCH, long_key, self.token)
        self.assertEqual(first[0], 201, first)
        self.assertEqual(self.post("/search", SEARCH, long_key, self.token), first)
        first = self.post("/search", SEARCH, '"quoted-key"', self.token)
        self.assertEqual(self.post("/search", SEARCH, "quoted-key", self.token), first)
        self.assertEqual(self.searches_made(), (2, 98))

    def test_simultaneous_repeats_act_once(self):
        senders = 4
        for route, body, token in (("/auth/register", new_account(), None), ("/search", SEARCH, self.token)):
            with self.subTest(route=route):
                key, answers = new_key(), [None] * senders
                start = threading.Barrier(senders)

                def send(i):
                    start.wait()
                    answers[i] = self.post(route, body, key, token)

                threads = [threading.Thread(target=send, args=(i,)) for i in range(senders)]
                for t in threads:
                    t.start()
                for t in threads:
                    t.join(timeout=60)
                self.assertEqual(answers[0][0], 201, answers[0])
                self.assertEqual(answers, [answers[0]] * senders)
        self.assertEqual(self.searches_made(), (1, 99))

    def test_answers_kept_and_given_up(self):
        svc = self.start_service(extra=["--free-searches-per-day", "0"])
        token, user = svc.register()
        # A refused request is an answer: kept and sent again.
        key = new_key()
        refused = self.post("/search", {**SEARCH, "query": "ab"}, key, token, svc)
        self.assertEqual(refused[0], 400, refused)
        self.assertEqual(self.post("/search", {**SEARCH, "query": "ab"}, key, token, svc), refused)
        self.assertEqual(svc.last_headers.get("idempotent-replayed"), "true")
        # "Too many requests" did nothing: once access is bought, the same request goes through.
        key = new_key()
        self.assertEqual(self.post("/search", SEARCH, key, token, svc)[0], 429)
        run_sql(svc.database, f"UPDATE users SET has_subscription = 1 WHERE id = {user['id']}")
        made = self.post("/search", SEARCH, key, token, svc)
        self.assertEqual(made[0], 201, made)
        self.assertEqual(self.post("/search", SEARCH, key, token, svc), made)

    def test_a_waiting_repeat_holds_no_thread(self):
        """While a repeat waits for the first request with its key, the one HTTP thread and the one
        hashing thread answer everyone else; the repeat acts once the first one's lease runs out."""
        svc = self.start_service(extra=["--idempotency-wait", "60", "--http-threads", "1", "--hash-threads", "1"])
        token, user = svc.register(password="secret123")
        sign_in = {"email": user["email"], "password": "secret123"}
        cases = [
            ("/search", SEARCH, token, f"user_id = {user['id']} AND route = 'search'",
             lambda: svc.request("GET", "/user/stats", token=token), 201),
            ("/auth/register", new_account(), None, "user_id = 0 AND route = 'register'",
             lambda: svc.request("POST", "/auth/login", sign_in), 409),
        ]
        for route, body, auth, rows, other, after_release in cases:
            with self.subTest(route):
                key = new_key()
                self.assertEqual(self.post(route, body, key, auth, svc)[0], 201)
                run_sql(svc.database, f"UPDATE idempotency_keys SET status = 0, answer = NULL, "
                                      f"lease_until = {FAR_FUTURE} WHERE {rows}")
                answer = []
                repeat = threading.Thread(target=lambda: answer.append(self.post(route, body, key, auth, svc)))
                repeat.start()
                for _ in range(20):
                    self.assertEqual(other()[0], 200)
                    self.assertTrue(repeat.is_alive(), "the repeat should still be waiting")
                run_sql(svc.database, f"UPDATE idempotency_keys SET lease_until = 1 WHERE {rows}")
                repeat.join(timeout=30)
                self.assertFalse(repeat.is_alive())
                self.assertEqual(answer[0][0], after_release, answer)

    def test_held_abandoned_and_expired_keys(self):
        svc = self.start_service(extra=["--idempotency-wait", "1"])
        token, user = svc.register()
        key = new_key()
        status, first = self.post("/search", SEARCH, key, token, svc)
        self.assertEqual(status, 201, first)
        mine = f"WHERE user_id = {user['id']}"

        # Held by a request still at work: the repeat waits for it, then gives up.
        run_sql(svc.database, f"UPDATE idempotency_keys SET status = 0, answer = NULL, lease_until = {FAR_FUTURE} {mine}")
        started = time.monotonic()
        status, answer = self.post("/search", SEARCH, key, token, svc)
        waited = time.monotonic() - started
        self.assertEqual(status, 409, answer)
        self.assertIn("in progress", answer["error"])
        self.assertEqual(svc.last_headers.get("retry-after"), "1")
        self.assertTrue(0.9 <= waited < 8, waited)
        self.assertEqual(self.post("/search", {**SEARCH, "query": "other"}, key, token, svc)[0], 422)

        # Its holder vanished and its lease ran out: the repeat does the work.
        run_sql(svc.database, f"UPDATE idempotency_keys SET lease_until = 1 {mine}")
        status, taken_over = self.post("/search", SEARCH, key, token, svc)
        self.assertEqual(status, 201, taken_over)
        self.assertNotEqual(taken_over["search"]["id"], first["search"]["id"])
        self.assertEqual(self.post("/search", SEARCH, key, token, svc), (201, taken_over))

        # A day later the key is free again, whatever the body.
        run_sql(svc.database, f"UPDATE idempotency_keys SET expires_at = 1 {mine}")
        status, later = self.post("/search", {**SEARCH, "query": "other"}, key, token, svc)
        self.assertEqual(status, 201, later)
        self.assertEqual(later["search"]["search_query"], "other")


if __name__ == "__main__":
    unittest.main()
