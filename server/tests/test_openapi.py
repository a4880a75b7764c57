"""The API description in server/openapi.yaml against the real service: every route is driven,
and every answer's status must be documented for its route and its JSON body must match the
schema documented for that status."""
import pathlib
import time
import unittest

import jsonschema
import yaml

from harness import ServiceTest, run_sql

DOCUMENT = yaml.safe_load((pathlib.Path(__file__).resolve().parent.parent / "openapi.yaml").read_text())


def resolve(node):
    """The node with every local $ref replaced by what it points at (the document has no cycles)."""
    if isinstance(node, dict):
        if "$ref" in node:
            target = DOCUMENT
            for part in node["$ref"].removeprefix("#/").split("/"):
                target = target[part]
            return resolve(target)
        return {key: resolve(value) for key, value in node.items()}
    if isinstance(node, list):
        return [resolve(item) for item in node]
    return node


METHODS = {"get", "put", "post", "delete", "patch", "head", "options"}
DOCUMENTED = {(method.upper(), path) for path, item in DOCUMENT["paths"].items() for method in item if method in METHODS}


class OpenApiTests(ServiceTest):
    def setUp(self):
        super().setUp()
        self.svc = self.start_service()
        self.visited = set()

    def call(self, method, route, status, path=None, **kwargs):
        """Sends the request to `path` (the route, ids filled in), checks the answer against the
        route's documented answer for `status` and returns the body."""
        got, body = self.svc.request(method, path or route, **kwargs)
        self.assertEqual(got, status, body)
        self.visited.add((method, route))
        operation = DOCUMENT["paths"][route][method.lower()]
        self.assertIn(str(status), operation["responses"], f"{method} {route} answers {status}, which is not documented")
        answer = resolve(operation["responses"][str(status)])
        content = answer.get("content", {})
        ctype = self.svc.last_headers.get("content-type")
        if content:
            # The content type exactly as documented, parameters included.
            self.assertIn(ctype, content, f"{method} {route} answers {status} as {ctype}, which is not documented")
            if ctype.startswith("application/json"):
                jsonschema.Draft202012Validator(content[ctype]["schema"]).validate(body)
            elif ctype == "application/zip":
                self.assertTrue(body.startswith(b"PK"))
            else:
                self.assertTrue(body.decode("utf-8"), "text in the charset its type names")
        else:
            self.assertEqual(body, b"")
        for header in answer.get("headers", {}):
            if header.lower() in ("etag", "content-disposition"):
                self.assertIn(header.lower(), self.svc.last_headers)
        return body

    def test_document_is_an_openapi_3_1_description_of_api_v1(self):
        self.assertEqual(DOCUMENT["openapi"], "3.1.0")
        self.assertEqual(DOCUMENT["servers"], [{"url": "/api/v1"}])
        bearer = DOCUMENT["components"]["securitySchemes"]["bearer"]
        self.assertEqual((bearer["type"], bearer["scheme"]), ("http", "bearer"))
        for name, schema in resolve(DOCUMENT["components"]["schemas"]).items():
            with self.subTest(schema=name):
                jsonschema.Draft202012Validator.check_schema(schema)
        # Every failure answer is the one error form.
        for method, route in DOCUMENTED:
            for status, answer in DOCUMENT["paths"][route][method.lower()]["responses"].items():
                if int(status) >= 400:
                    with self.subTest(method=method, route=route, status=status):
                        schema = resolve(answer)["content"]["application/json"]["schema"]
                        self.assertEqual(schema, resolve({"$ref": "#/components/schemas/Error"}))

    def test_every_route_answers_as_documented(self):
        token = self.drive_accounts()
        sid = self.drive_searches(token)
        screening = self.drive_screening(token, sid)
        snow = self.drive_snowball(token, sid)
        self.drive_prisma(token, sid, snow, screening)
        self.drive_alerts(token, sid, snow)
        self.call("DELETE", "/search/{id}", 200, f"/search/{sid}", token=token)
        self.call("DELETE", "/search/{id}", 404, f"/search/{sid}", token=token)
        self.assertEqual(self.visited, DOCUMENTED, "every documented route is driven")

    def drive_accounts(self):
        email, password = "ada@example.org", "secret123"
        key = {"Idempotency-Key": "register-ada"}
        first = self.call("POST", "/auth/register", 201, body={"email": email, "password": password}, headers=key)
        again = self.call("POST", "/auth/register", 201, body={"email": email, "password": password}, headers=key)
        self.assertEqual((again, self.svc.last_headers.get("idempotent-replayed")), (first, "true"))
        self.call("POST", "/auth/register", 422, body={"email": email, "password": "other123"}, headers=key)
        self.call("POST", "/auth/register", 409, body={"email": email, "password": password})
        self.call("POST", "/auth/register", 400, body={"email": "no-at-sign", "password": password})
        self.call("POST", "/auth/login", 401, body={"email": email, "password": "wrong-password"})
        self.call("POST", "/auth/login", 413, raw=b'{"email": "' + b"a" * (1536 * 1024) + b'"}')
        token = self.call("POST", "/auth/login", 200, body={"email": email, "password": password})["token"]

        self.call("GET", "/user/profile", 200, token=token)
        self.call("GET", "/user/profile", 401)
        self.call("PUT", "/user/profile", 200, body={"username": "Ada", "preferred_language": "de"}, token=token)
        self.call("PUT", "/user/profile", 400, body={"preferred_language": "klingon"}, token=token)
        self.call("POST", "/user/change-password", 400, body={"current_password": "nope", "new_password": "newpass1"},
                  token=token)
        self.call("POST", "/user/change-password", 200, body={"current_password": password, "new_password": "newpass1"},
                  token=token)
        self.call("GET", "/user/stats", 200, token=token)
        self.call("GET", "/plans", 200)
        self.call("GET", "/sources", 200)
        return token

    def drive_searches(self, token):
        search = {"query": "graphene sensors", "year_start": 2018, "year_end": 2026, "num_results": 20}
        created = self.call("POST", "/search", 201, body=search, token=token, headers={"Idempotency-Key": "s1"})["search"]
        self.call("POST", "/search", 422, body={**search, "query": "other"}, token=token, headers={"Idempotency-Key": "s1"})
        self.call("POST", "/search", 400, body={"query": "x"}, token=token)
        self.call("POST", "/search", 401, body=search)
        self.svc.wait_for_end(token, created["id"])
        sid = created["id"]
        self.assertEqual(self.call("GET", "/search/{id}/status", 200, f"/search/{sid}/status", token=token)["status"],
                         "completed")
        self.call("GET", "/search/{id}/status", 404, "/search/999999/status", token=token)
        self.assertTrue(self.call("GET", "/searches", 200, "/searches?status=completed&sort=oldest", token=token)["searches"])
        self.call("GET", "/searches", 400, "/searches?sort=sideways", token=token)
        self.assertTrue(self.call("GET", "/search/{id}/results", 200, f"/search/{sid}/results?per_page=3", token=token)["papers"])
        self.call("GET", "/search/{id}/results", 400, f"/search/{sid}/results?page=0", token=token)
        self.call("GET", "/search/{id}/results", 404, "/search/999999/results", token=token)
        overview = self.call("GET", "/search/{id}/overview", 200, f"/search/{sid}/overview", token=token)
        self.assertEqual(overview["papers"], sum(overview["years"].values()))
        self.call("GET", "/search/{id}/overview", 401, f"/search/{sid}/overview")
        self.call("GET", "/search/{id}/overview", 404, "/search/999999/overview", token=token)
        self.call("GET", "/search/{id}/download", 200, f"/search/{sid}/download", token=token)
        etag = self.svc.last_headers["etag"]
        self.call("GET", "/search/{id}/download", 304, f"/search/{sid}/download", token=token,
                  headers={"If-None-Match": etag})
        self.call("GET", "/search/{id}/download", 404, "/search/999999/download", token=token)
        for fmt in ("bibtex", "ris", "csv", "json"):
            self.call("GET", "/search/{id}/export", 200, f"/search/{sid}/export?format={fmt}&paper_ids=2,1", token=token)
        self.call("GET", "/search/{id}/export", 400, f"/search/{sid}/export?format=doc", token=token)
        self.call("GET", "/search/{id}/export", 401, f"/search/{sid}/export?format=csv")
        self.call("GET", "/search/{id}/export", 404, "/search/999999/export?format=csv", token=token)
        return sid

    def drive_screening(self, token, sid):
        screening = "/search/{id}/papers/{paper_id}/screening"
        paper = self.call("PUT", screening, 200, f"/search/{sid}/papers/1/screening",
                          body={"decision": "exclude", "reason": "Wrong design"}, token=token)["paper"]
        self.assertEqual(paper["screening"]["decision"], "exclude")
        self.call("PUT", screening, 200, f"/search/{sid}/papers/2/screening", body={"decision": "include"}, token=token)
        self.call("PUT", screening, 200, f"/search/{sid}/papers/3/screening", body={"decision": None}, token=token)
        self.call("PUT", screening, 400, f"/search/{sid}/papers/1/screening", body={"decision": "no"}, token=token)
        self.call("PUT", screening, 401, f"/search/{sid}/papers/1/screening", body={"decision": "include"})
        self.call("PUT", screening, 404, f"/search/{sid}/papers/999999/screening", body={"decision": "include"},
                  token=token)
        self.call("PUT", screening, 413, f"/search/{sid}/papers/1/screening", token=token,
                  raw=b'{"reason": "' + b"a" * (1536 * 1024) + b'"}')
        self.assertEqual([p["id"] for p in self.call("GET", "/search/{id}/results", 200,
                                                     f"/search/{sid}/results?decision=include", token=token)["papers"]],
                         [2])
        self.call("GET", "/search/{id}/results", 400, f"/search/{sid}/results?decision=later", token=token)
        self.call("GET", "/search/{id}/download", 200, f"/search/{sid}/download?decision=exclude", token=token)
        return screening

    def drive_snowball(self, token, sid):
        snowball = {"direction": "both", "num_results": 10}
        snow = self.call("POST", "/search/{id}/snowball", 201, f"/search/{sid}/snowball", body=snowball, token=token,
                         headers={"Idempotency-Key": "snow1"})["search"]
        self.assertEqual((snow["kind"], snow["parent_id"]), ("snowball", sid))
        self.call("POST", "/search/{id}/snowball", 400, f"/search/{sid}/snowball", body={"direction": "up"}, token=token)
        self.call("POST", "/search/{id}/snowball", 401, f"/search/{sid}/snowball", body=snowball)
        self.call("POST", "/search/{id}/snowball", 404, "/search/999999/snowball", body=snowball, token=token)
        self.call("POST", "/search/{id}/snowball", 422, f"/search/{sid}/snowball", body={**snowball, "paper_ids": [999]},
                  token=token)
        self.svc.wait_for_end(token, snow["id"])
        self.call("POST", "/search/{id}/snowball", 422, f"/search/{snow['id']}/snowball", body=snowball, token=token)
        self.call("GET", "/search/{id}/status", 200, f"/search/{snow['id']}/status", token=token)
        return snow

    def drive_prisma(self, token, sid, snow, screening):
        counts = self.call("GET", "/search/{id}/prisma", 200, f"/search/{sid}/prisma", token=token)
        self.assertEqual((counts["included"], counts["exclusion_reasons"]), (1, {"Wrong design": 1}))
        self.assertEqual(counts["citation_searching"]["snowballs"], 1)
        self.call("GET", "/search/{id}/prisma", 401, f"/search/{sid}/prisma")
        self.call("GET", "/search/{id}/prisma", 404, "/search/999999/prisma", token=token)
        # Only a completed search has a flow to count: one that failed is refused.
        run_sql(self.svc.database, f"UPDATE searches SET status = 'failed' WHERE id = {snow['id']}")
        self.call("GET", "/search/{id}/prisma", 409, f"/search/{snow['id']}/prisma", token=token)
        self.call("PUT", screening, 409, f"/search/{snow['id']}/papers/1/screening", body={"decision": "include"},
                  token=token)
        self.call("GET", "/search/{id}/results", 200, f"/search/{snow['id']}/results", token=token)


    def drive_alerts(self, token, sid, snow):
        alert, refresh, seen = "/search/{id}/alert", "/search/{id}/refresh", "/search/{id}/seen"
        on = self.call("PUT", alert, 200, f"/search/{sid}/alert", body={"every_days": 7}, token=token)["search"]
        self.assertEqual(on["alert"]["every_days"], 7)
        self.call("PUT", alert, 400, f"/search/{sid}/alert", body={"every_days": 3}, token=token)
        self.call("PUT", alert, 401, f"/search/{sid}/alert", body={"every_days": 7})
        self.call("PUT", alert, 404, "/search/999999/alert", body={"every_days": 7}, token=token)
        self.call("PUT", alert, 422, f"/search/{snow['id']}/alert", body={"every_days": 7}, token=token)
        self.call("POST", refresh, 202, f"/search/{sid}/refresh", token=token)
        self.call("POST", refresh, 401, f"/search/{sid}/refresh")
        self.call("POST", refresh, 404, "/search/999999/refresh", token=token)
        self.call("POST", refresh, 422, f"/search/{snow['id']}/refresh", token=token)
        deadline = time.time() + 20
        while self.call("GET", "/search/{id}/status", 200, f"/search/{sid}/status", token=token)["updating"]:
            self.assertLess(time.time(), deadline, "the re-run never ended")
            time.sleep(0.05)
        self.call("GET", "/search/{id}/results", 200, f"/search/{sid}/results?new=true", token=token)
        self.call("GET", "/search/{id}/results", 400, f"/search/{sid}/results?new=yes", token=token)
        self.call("POST", seen, 200, f"/search/{sid}/seen", token=token)
        self.call("POST", seen, 401, f"/search/{sid}/seen")
        self.call("POST", seen, 404, "/search/999999/seen", token=token)
        self.assertIsNone(self.call("DELETE", alert, 200, f"/search/{sid}/alert", token=token)["search"]["alert"])
        self.call("DELETE", alert, 401, f"/search/{sid}/alert")
        self.call("DELETE", alert, 404, "/search/999999/alert", token=token)


if __name__ == "__main__":
    unittest.main()
