"""Test support: starts the real quillory-server on a free loopback port, on a fresh SQLite file
or a fresh PostgreSQL database, and talks to it over HTTP."""
import http.client
import json
import os
import pathlib
import re
import signal
import socket
import sqlite3
import subprocess
import tempfile
import time
import unittest
import uuid

from replay_server import ReplayServer

SERVER = os.environ.get("QUILLORY_SERVER", "quillory-server")
BACKEND = os.environ.get("QUILLORY_TEST_BACKEND", "sqlite")
PG_URL_FILE = os.environ.get("QUILLORY_TEST_PG_URL_FILE", "")
PG_BIN = "/usr/lib/postgresql/15/bin"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def fresh_database(tmpdir):
    """A database target nobody used before: a new SQLite file, or a new PostgreSQL database."""
    if BACKEND == "sqlite":
        return str(pathlib.Path(tmpdir) / "quillory.db")
    base = pathlib.Path(PG_URL_FILE).read_text().strip()  # postgresql://postgres@127.0.0.1:PORT
    name = "t_" + uuid.uuid4().hex[:12]
    port = base.rsplit(":", 1)[1]
    subprocess.run([f"{PG_BIN}/createdb", "-h", "127.0.0.1", "-p", port, "-U", "postgres", name], check=True)
    return f"{base}/{name}"


def source_ids():
    """The sources quillory-server offers, read from the --SOURCE-url options of its --help."""
    if not hasattr(source_ids, "cached"):
        out = subprocess.run([SERVER, "--help"], capture_output=True, text=True, check=True).stdout
        source_ids.cached = re.findall(r"--([a-z0-9]+)-url\b", out)
    return source_ids.cached


def run_sql(database, statement):
    """Changes a test database directly, for states the API cannot reach (paid access, expiry)."""
    if BACKEND == "sqlite":
        with sqlite3.connect(database) as conn:
            conn.execute(statement)
        return
    subprocess.run([f"{PG_BIN}/psql", "-q", "-v", "ON_ERROR_STOP=1", "-d", database, "-c", statement],
                   check=True, stdout=subprocess.DEVNULL)


def query_sql(database, statement):
    """Reads a test database directly: the rows of one query, each a tuple of texts."""
    if BACKEND == "sqlite":
        with sqlite3.connect(database) as conn:
            return [tuple("" if v is None else str(v) for v in row) for row in conn.execute(statement)]
    out = subprocess.run([f"{PG_BIN}/psql", "-qAt", "-F", "\t", "-v", "ON_ERROR_STOP=1", "-d", database, "-c", statement],
                         check=True, capture_output=True, text=True).stdout
    return [tuple(line.split("\t")) for line in out.splitlines()]


def poll_until(ask, done, timeout, pause=0.02):
    """Asks again until `done` holds for the answer, or `timeout` seconds passed; the last answer."""
    deadline = time.monotonic() + timeout
    while True:
        got = ask()
        if done(got) or time.monotonic() > deadline:
            return got
        time.sleep(pause)


# The search sources and what the replay server expects to be sent by a service that asks them all.
SEARCH_SOURCES = ["openalex", "semanticscholar", "pubmed", "arxiv", "crossref", "core"]
CORE_KEY = "core-test-key"
CONTACT = "team@quillory.example"
EVERY_SOURCE = ["--sources", ",".join(SEARCH_SOURCES + ["unpaywall"]), "--core-key", CORE_KEY, "--contact-email", CONTACT]


class Service:
    """One running quillory-server process. By default it asks OpenAlex and arXiv only, whose
    recorded answers the general suites count on; `modes` picks any source's behaviour and
    `extra` may ask others (EVERY_SOURCE asks them all)."""

    def __init__(self, database, replay, openalex="ok", arxiv="ok", modes=None, extra=(), env=None):
        self.database = database
        self.env = {**os.environ, **(env or {})}
        self.port = None
        self.replay = replay
        modes = {"openalex": openalex, "arxiv": arxiv, **(modes or {})}
        self.args = ["--database", database]
        if "--searches-in-flight" not in extra:
            self.args += ["--searches-in-flight", "2"]
            # The suites run one user's searches side by side; the cap per user has tests of its own.
            if "--max-running-per-user" not in extra:
                self.args += ["--max-running-per-user", "2"]
        # Every source the binary knows is pointed at the replay server; none reaches the internet.
        for source in source_ids():
            self.args += [f"--{source}-url", replay.base(modes.get(source, "ok"), source)]
            if f"--{source}-interval" not in extra:  # the replay server has no terms of use to honour
                self.args += [f"--{source}-interval", "0"]
        if "--sources" not in extra:
            self.args += ["--sources", "openalex,arxiv"]
        # Every test signs in from 127.0.0.1, faster than people do; the limit has tests of its own.
        if "--sign-in-per-minute" not in extra:
            self.args += ["--sign-in-per-minute", "100000"]
        # Each test plays its own source behaviour for the same queries; the cache has tests of its own.
        if "--source-cache" not in extra:
            self.args += ["--source-cache", "0"]
        # A PostgreSQL database has no folder: its service's files go to one of the test's own.
        self.state_dir = str(pathlib.Path(database).parent)
        if "--state-dir" not in extra and database.startswith("postgresql://"):
            self.state_dir = tempfile.mkdtemp(prefix="quillory-state-")
            self.args += ["--state-dir", self.state_dir]
        self.args += list(extra)
        self.proc = None
        self.log_path = None
        self.last_headers = {}

    def start(self):
        for _ in range(5):
            self.port = free_port()
            fd, self.log_path = tempfile.mkstemp(prefix="quillory-server-", suffix=".log")
            self.log = os.fdopen(fd, "w")
            self.proc = subprocess.Popen([SERVER, "--listen", f"127.0.0.1:{self.port}", *self.args],
                                         stdout=self.log, stderr=subprocess.STDOUT, env=self.env)
            deadline = time.time() + 15
            while time.time() < deadline and self.proc.poll() is None:
                try:
                    with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                        return self
                except OSError:
                    time.sleep(0.05)
            if self.proc.poll() is None:
                self.proc.kill()
            self.proc.wait()
        raise RuntimeError("quillory-server did not start:\n" + self.read_log())

    def stop(self, sig=signal.SIGTERM, timeout=15):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                raise AssertionError("quillory-server did not stop within %ss" % timeout)
        self.log.close()
        return self.proc.returncode

    def read_log(self):
        return pathlib.Path(self.log_path).read_text(errors="replace") if self.log_path else ""

    def request(self, method, path, body=None, token=None, raw=None, headers=None, source=None):
        """Returns (status, parsed JSON or raw bytes for non-JSON answers). `source` is the loopback
        address the request comes from (any of 127.0.0.0/8), for a client other than 127.0.0.1."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30,
                                          source_address=(source, 0) if source else None)
        hdrs = {"Content-Type": "application/json", "Accept": "application/json"}
        if token:
            hdrs["Authorization"] = "Bearer " + token
        hdrs.update(headers or {})
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
        conn.request(method, "/api/v1" + path, body=data, headers=hdrs)
        resp = conn.getresponse()
        payload = resp.read()
        self.last_headers = {name.lower(): value for name, value in resp.getheaders()}
        ctype = resp.getheader("Content-Type", "")
        conn.close()
        if ctype.startswith("application/json"):
            return resp.status, json.loads(payload)
        return resp.status, payload

    # Shortcuts for the common steps of a test.
    def register(self, email=None, password="secret123", **extra):
        email = email or f"user-{uuid.uuid4().hex[:8]}@example.org"
        status, body = self.request("POST", "/auth/register", {"email": email, "password": password, **extra})
        assert status == 201, (status, body)
        return body["token"], body["user"]

    def all_papers(self, token, search_id, per_page=200, query=""):
        """Every paper of a search, page by page; with the total the last page gave."""
        papers, page = [], 1
        while True:
            status, body = self.request("GET", f"/search/{search_id}/results?page={page}&per_page={per_page}{query}",
                                        token=token)
            assert status == 200, (status, body)
            papers += body["papers"]
            if len(body["papers"]) < per_page:
                return papers, body.get("total")
            page += 1

    def create_search(self, token, query="graphene sensors", **fields):
        body = {"query": query, "year_start": 2018, "year_end": 2026, "num_results": 20, **fields}
        status, answer = self.request("POST", "/search", body, token=token)
        assert status == 201, (status, answer)
        return answer["search"]

    def wait_for_end(self, token, search_id, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            status, body = self.request("GET", f"/search/{search_id}/status", token=token)
            assert status == 200, (status, body)
            if body["status"] in ("completed", "failed"):
                return body
            time.sleep(0.1)
        raise AssertionError(f"search {search_id} did not end within {timeout}s")


class ServiceTest(unittest.TestCase):
    """Starts one replay server per test class and offers fresh services on fresh databases."""

    @classmethod
    def setUpClass(cls):
        cls.replay = ReplayServer()
        cls.tmp = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.replay.close()
        cls.tmp.cleanup()

    def setUp(self):
        self.services = []

    def tearDown(self):
        for s in self.services:
            code = s.stop()
            if code not in (0, -9):
                print(s.read_log())
            self.assertIn(code, (0, -9), "quillory-server should stop cleanly on SIGTERM")

    def start_service(self, database=None, **kwargs):
        database = database or fresh_database(tempfile.mkdtemp(dir=self.tmp.name))
        s = Service(database, self.replay, **kwargs).start()
        self.services.append(s)
        return s
