#!/usr/bin/env python3
"""quillory-server as work grows, each figure beside a floor measured in the same run.

Runs the real binary on loopback against replayed sources (server/tests/replay_server.py) and
prints, for each measure, the median of several runs, its floor, the ratio and whether the goal
is met:

  sources   500 results from one source, six sources at once (and the five that answer in one
            request, against the goal's 1.3 s), ten searches at once (OpenAlex alone, then with
            arXiv paced by its terms, and the time until OpenAlex had answered all ten); floor:
            the source's own latency or one search alone. Each line says "as shipped" (default
            settings, pacing on) or "tuned (<settings>)", measured beside it.
  http      GET /searches for a user with 20 and with 2,000 searches, a results page of 50 and a
            repeated archive download, driven by wrk; floor: nginx serving the same bytes.
  archive   the first download of a 500-paper archive; floor: zip packing the same files.
  p99       GET /searches p99 while two clients download archives and sign-ins arrive; floor:
            the p99 without them.

Usage: bench/bench_scale.py [--only sources,http,archive,p99] [path/to/quillory-server]
"""
import argparse
import io
import os
import pathlib
import re
import shutil
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import uuid
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(ROOT / "server" / "tests"))
import harness  # noqa: E402
from replay_server import ReplayServer  # noqa: E402

RUNS = 3
results = []


def report(name, value, floor, unit, goal, better="lower", limit=None, spread=None):
    """One line: the figure, its floor, the ratio and the goal met or missed (no goal: shown only).
    With `limit` the goal is that absolute value (in `unit`) rather than a ratio to the floor.
    `spread` is the lowest and highest ratio of the pairs the medians come from."""
    ratio = value / floor if floor else float("inf")
    head = f"{name:<78} {value:>10.3f} {unit:<6} floor {floor:>10.3f} {unit:<6} ratio {ratio:6.2f}"
    if spread:
        head += f" ({spread[0]:.2f}-{spread[1]:.2f})"
    if limit is not None:
        met = value <= limit
        results.append((name, met))
        print(f"{head} (goal <= {limit} {unit}) {'met' if met else 'MISSED'}", flush=True)
        return
    if goal is None:
        print(f"{head} (no goal)", flush=True)
        return
    met = ratio <= goal if better == "lower" else ratio >= goal
    sign = "<=" if better == "lower" else ">="
    results.append((name, met))
    print(f"{head} (goal {sign} {goal}) {'met' if met else 'MISSED'}", flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Service(harness.Service):
    """The harness's service as shipped (pacing and the source cache on): only the settings a
    measure names are set."""

    def __init__(self, database, replay, modes, sources, shipped_pacing=True, extra=()):
        super().__init__(database, replay, modes=modes,
                         extra=["--sources", sources, "--free-searches-per-day", "1000000", "--sign-in-per-minute", "1000000",
                                *extra])
        if shipped_pacing:
            args, skip = [], False
            for i, a in enumerate(self.args):
                if skip:
                    skip = False
                    continue
                if (a.endswith("-interval") or a in ("--source-cache", "--searches-in-flight", "--max-running-per-user")) \
                        and a not in extra:
                    skip = True
                    continue
                args.append(a)
            self.args = args


def timed_search(svc, token, **fields):
    t0 = time.perf_counter()
    sid = svc.create_search(token, query=f"graphene sensors {uuid.uuid4().hex[:6]}", **fields)["id"]
    while True:
        body = svc.request("GET", f"/search/{sid}/status", token=token)[1]
        if body["status"] in ("completed", "failed"):
            break
        time.sleep(0.005)
    assert body["status"] == "completed", body
    return time.perf_counter() - t0, sid


def source_latency(replay, path):
    times = []
    for _ in range(RUNS):
        t0 = time.perf_counter()
        urllib.request.urlopen(f"http://127.0.0.1:{replay.port}{path}", timeout=30).read()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def tuned_label(settings):
    return "tuned (" + " ".join(settings) + ")"


def fresh_service(replay, tmp, modes, sources, **kw):
    """A service on a database of its own, so no measure inherits another's searches or cache."""
    return Service(str(pathlib.Path(tmp) / f"s-{uuid.uuid4().hex[:8]}.db"), replay, modes, sources, **kw).start()


def bench_one_source(replay, tmp):
    # 500 results from OpenAlex, five pages of 100, each answered after 1 s.
    floor = source_latency(replay, "/delay1000many/openalex/works?search=x&per_page=100&page=1")
    for label, extra in (("as shipped", []), (None, ["--openalex-interval", "0"])):
        svc = fresh_service(replay, tmp, {"openalex": "delay1000many"}, "openalex", extra=extra)
        token, _ = svc.register()
        report(f"500 results from one source (OpenAlex, 5 pages, 1 s each), {label or tuned_label(extra)}",
               statistics.median(timed_search(svc, token, num_results=500)[0] for _ in range(RUNS)), floor, "s", 1.5)
        svc.stop()


# Every run starts a fresh service on a fresh database, as a search among idle sources: otherwise a
# run waits for the previous run's arXiv turn (3 s), and PubMed's second request, for the same
# recorded ids, comes from the source cache.
def cold_search(replay, tmp, modes, sources, extra, runs):
    times = []
    for _ in range(runs):
        svc = fresh_service(replay, tmp, modes, sources, extra=extra)
        token, _ = svc.register()
        times.append(timed_search(svc, token)[0])
        svc.stop()
    return statistics.median(times)


def bench_six_sources(replay, tmp):
    # Six sources at once, each answering after 1 s; floor: the slowest of them searched alone
    # (PubMed needs two requests, one after the other, so about 2 s).
    every = ["openalex", "semanticscholar", "pubmed", "arxiv", "crossref", "core"]
    modes = {s: "delay1000" for s in every}
    keys = ["--core-key", harness.CORE_KEY]
    unpaced = [a for s in every for a in (f"--{s}-interval", "0")]
    alone = {s: cold_search(replay, tmp, modes, s, keys, RUNS) for s in every}
    slowest = max(alone, key=alone.get)
    for label, extra in (("as shipped", []), ("tuned (every --*-interval 0)", unpaced)):
        report(f"six sources at once, 1 s each, {label} (floor: {slowest} alone)",
               cold_search(replay, tmp, modes, ",".join(every), keys + extra, RUNS), alone[slowest], "s", 1.3)
    # The goal's 1.3 s, for the five sources that answer in one request: PubMed's two round trips
    # of 1 s each cannot end before 2 s, whatever the service does. Floor: one 1 s answer.
    one_trip = [s for s in every if s != "pubmed"]
    floor = source_latency(replay, "/delay1000/openalex/works?search=x")
    report("five one-request sources at once (all but PubMed), 1 s each, as shipped",
           cold_search(replay, tmp, modes, ",".join(one_trip), keys, RUNS), floor, "s", None, limit=1.3)


# Ten searches started at once, one of each of ten users (a user's own searches beyond
# --max-running-per-user wait by design); with `watch`, also the time until the ten's requests
# to that source were all answered, from the replay server's log.
def ten_at_once(replay, svc, tokens, watch=None):
    times, threads = [], []
    first = len(replay.requests)
    start = time.monotonic()
    t0 = time.perf_counter()

    def one(token):
        timed_search(svc, token)
        times.append(time.perf_counter() - t0)

    for token in tokens:
        threads.append(threading.Thread(target=one, args=(token,)))
        threads[-1].start()
    for t in threads:
        t.join()
    if watch is None:
        return max(times)
    answered = [r["answered"] for r in replay.requests[first:] if r["source"] == watch]
    assert len(answered) >= 10, answered
    return max(times), max(answered) - start


def bench_ten_searches(replay, tmp):
    tuned = ["--searches-in-flight", "32", "--http-threads", "4"]
    for label, extra in (("as shipped", []), (None, tuned)):
        svc = fresh_service(replay, tmp, {"openalex": "delay1000"}, "openalex", extra=extra)
        token, _ = svc.register()
        users = [svc.register()[0] for _ in range(10)]
        one = statistics.median(timed_search(svc, token)[0] for _ in range(RUNS))
        report(f"10 searches at once, OpenAlex 1 s, {label or tuned_label(extra)}",
               statistics.median(ten_at_once(replay, svc, users) for _ in range(RUNS)), one, "s", 1.5)
        svc.stop()


def bench_ten_searches_with_arxiv(replay, tmp):
    # arXiv's 3 s between requests is the source's terms, not a setting to tune away: one run
    # as shipped. OpenAlex's part of the ten must not wait for arXiv's turns.
    svc = fresh_service(replay, tmp, {"openalex": "delay1000", "arxiv": "delay1000"}, "openalex,arxiv")
    token, _ = svc.register()
    users = [svc.register()[0] for _ in range(10)]
    ones = []
    for _ in range(RUNS):
        time.sleep(3)  # each alone, not waiting for the previous one's arXiv turn
        ones.append(timed_search(svc, token)[0])
    one = statistics.median(ones)
    bound = 9 * 3.0 + one  # the tenth arXiv request may start 27 s after the first
    totals, openalex = [], []
    for _ in range(RUNS):
        time.sleep(3)  # arXiv's next turn, so the ten start from a fresh queue
        total, answered = ten_at_once(replay, svc, users, watch="openalex")
        totals.append(total)
        openalex.append(answered)
    # 2% for the status polling of the ten.
    report("10 searches at once with arXiv paced 3 s, as shipped (floor: pacing bound + one)", statistics.median(totals),
           bound, "s", 1.02)
    report("  their OpenAlex part, all 10 answered, as shipped (floor: one search)", statistics.median(openalex), one, "s",
           1.5)
    svc.stop()


def bench_sources(binary, replay, tmp):
    bench_one_source(replay, tmp)
    bench_six_sources(replay, tmp)
    bench_ten_searches(replay, tmp)
    bench_ten_searches_with_arxiv(replay, tmp)


class Nginx:
    """nginx serving a folder on a free port: the floor for answers of the same bytes."""

    def __init__(self, tmp):
        self.dir = pathlib.Path(tmp) / "nginx"
        self.root = self.dir / "root"
        self.root.mkdir(parents=True)
        self.port = free_port()
        user = "user root;" if os.geteuid() == 0 else ""
        (self.dir / "nginx.conf").write_text(f"""
{user}
worker_processes 1;
daemon off;
pid {self.dir}/nginx.pid;
error_log {self.dir}/error.log;
events {{ worker_connections 1024; }}
http {{
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  types {{ application/json json; application/zip zip; }}
  client_body_temp_path {self.dir}/body;
  proxy_temp_path {self.dir}/proxy;
  fastcgi_temp_path {self.dir}/fastcgi;
  uwsgi_temp_path {self.dir}/uwsgi;
  scgi_temp_path {self.dir}/scgi;
  server {{ listen 127.0.0.1:{self.port}; root {self.root}; }}
}}
""")
        self.proc = subprocess.Popen(["nginx", "-c", str(self.dir / "nginx.conf"), "-p", str(self.dir)],
                                     stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("nginx did not start: " + (self.dir / "error.log").read_text())

    def serve(self, name, body):
        (self.root / name).write_bytes(body)
        return f"http://127.0.0.1:{self.port}/{name}"

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def wrk(url, token=None, seconds=5, connections=32, threads=2):
    """(requests a second, p99 in ms) of a wrk run; fails on any error answer."""
    cmd = ["wrk", f"-t{threads}", f"-c{connections}", f"-d{seconds}s", "--latency", url]
    if token:
        cmd[1:1] = ["-H", f"Authorization: Bearer {token}"]
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
    assert "Non-2xx" not in out, out
    rps = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    m = re.search(r"99%\s+([\d.]+)(us|ms|s)\b", out)
    p99 = float(m.group(1)) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[m.group(2)]
    return rps, p99


def fetch(svc, path, token):
    req = urllib.request.Request(f"http://127.0.0.1:{svc.port}/api/v1{path}", headers={"Authorization": f"Bearer {token}"})
    with urllib.request.urlopen(req, timeout=60) as r:
        return r.read()


def grow_searches(database, user_email, count):
    """Copies a user's searches until there are `count` (SQLite), as years of use would leave them."""
    with sqlite3.connect(database) as conn:
        uid = conn.execute("SELECT id FROM users WHERE email = ?", (user_email,)).fetchone()[0]
        cols = ("search_query, search_context, researcher_names, year_start, year_end, num_results, status, total_results, "
                "total_found, duplicates_removed, author_filter, min_citations, exclude_keywords, created_at, completed_at, "
                "error_message, sources_used, source_errors")
        while conn.execute("SELECT COUNT(*) FROM searches WHERE user_id = ?", (uid,)).fetchone()[0] < count:
            have = conn.execute("SELECT COUNT(*) FROM searches WHERE user_id = ?", (uid,)).fetchone()[0]
            conn.execute(f"INSERT INTO searches (user_id, {cols}) SELECT user_id, {cols} FROM searches WHERE user_id = ? "
                         f"ORDER BY id LIMIT ?", (uid, count - have))


def median_wrk(url, token=None, **kw):
    runs = [wrk(url, token, **kw) for _ in range(RUNS)]
    return statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs)


def paired_wrk(url, token, floor_url, **kw):
    """The service and its floor measured in turn, RUNS pairs: (median rate, median floor rate,
    (lowest, highest) ratio of a pair)."""
    pairs = [(wrk(url, token, **kw)[0], wrk(floor_url, **kw)[0]) for _ in range(RUNS)]
    ratios = [a / b for a, b in pairs]
    return statistics.median(a for a, _ in pairs), statistics.median(b for _, b in pairs), (min(ratios), max(ratios))


def rich_service(database, replay):
    return Service(database, replay, {"openalex": "rich"}, "openalex").start()


def start_http_user(database, replay):
    """A service whose user has 20 searches, one of them of 500 results: (svc, email, token, its id)."""
    svc = rich_service(database, replay)
    email = f"bench-{uuid.uuid4().hex[:6]}@example.org"
    token, _ = svc.register(email=email)
    _, big = timed_search(svc, token, num_results=500)
    for _ in range(19):
        timed_search(svc, token)
    return svc, email, token, big


def bench_pages(svc, nginx, token, big):
    """The answers beside nginx serving the same bytes; returns the list's rate for 20 searches."""
    path = "/searches?page=1&per_page=20&sort=newest"
    rps, floor, spread = paired_wrk(f"http://127.0.0.1:{svc.port}/api/v1{path}", token,
                                    nginx.serve("list20.json", fetch(svc, path, token)))
    report("GET /searches, user with 20 searches (requests/s)", rps, floor, "req/s", 0.35, better="higher",
           spread=spread)
    few = rps

    path = f"/search/{big}/results?page=1&per_page=50"
    rps, floor, spread = paired_wrk(f"http://127.0.0.1:{svc.port}/api/v1{path}", token,
                                    nginx.serve("results.json", fetch(svc, path, token)))
    report("GET results page of 50 (requests/s)", rps, floor, "req/s", 0.3, better="higher", spread=spread)

    path = f"/search/{big}/download"
    body = fetch(svc, path, token)
    rps, floor, spread = paired_wrk(f"http://127.0.0.1:{svc.port}/api/v1{path}", token,
                                    nginx.serve("archive.zip", body), connections=8)
    report(f"repeated archive download, {len(body) // 1024} KiB (requests/s)", rps, floor, "req/s", 0.5,
           better="higher", spread=spread)
    return few


def bench_archive(svc, database, replay, tmp, token, big):
    """Returns the service it restarted."""
    # The first download of a search completed before archives were kept: made on demand.
    svc.stop()
    with sqlite3.connect(database) as conn:
        conn.execute("DELETE FROM archives")
    svc = rich_service(database, replay)
    times = []
    for _ in range(RUNS):
        with sqlite3.connect(database) as conn:
            conn.execute("DELETE FROM archives")
        svc.stop()
        svc = rich_service(database, replay)
        t0 = time.perf_counter()
        body = fetch(svc, f"/search/{big}/download", token)
        times.append(time.perf_counter() - t0)
    files = pathlib.Path(tmp) / "unzipped"
    zipfile.ZipFile(io.BytesIO(body)).extractall(files)
    zips = []
    for i in range(RUNS):
        t0 = time.perf_counter()
        subprocess.run(["zip", "-q", "-r", str(pathlib.Path(tmp) / f"z{i}.zip"), "."], cwd=files, check=True)
        zips.append(time.perf_counter() - t0)
    report("archive of 500 papers, made on first download", statistics.median(times), statistics.median(zips), "s", None)
    again = []
    for _ in range(RUNS):
        t0 = time.perf_counter()
        fetch(svc, f"/search/{big}/download", token)
        again.append(time.perf_counter() - t0)
    report("the same archive downloaded again", statistics.median(again), statistics.median(zips), "s", 1.0)
    return svc


def bench_many_searches(svc, database, replay, email, token, few):
    """The list's rate once the user has 2,000 searches, against `few`; returns the restarted service."""
    svc.stop()
    grow_searches(database, email, 2000)
    svc = rich_service(database, replay)
    path = "/searches?page=1&per_page=20&sort=newest"
    rps, _ = median_wrk(f"http://127.0.0.1:{svc.port}/api/v1{path}", token)
    report("GET /searches, user with 2,000 searches vs 20 (requests/s)", rps, few, "req/s", 0.8, better="higher")
    path = "/searches?page=1&per_page=20&sort=newest&status=completed"
    rps, _ = median_wrk(f"http://127.0.0.1:{svc.port}/api/v1{path}", token)
    report("the same, completed only, vs 20 (requests/s)", rps, few, "req/s", 0.8, better="higher")
    return svc


def bench_p99(svc, token, big):
    url = f"http://127.0.0.1:{svc.port}/api/v1/searches?page=1&per_page=20"
    _, alone = median_wrk(url, token, connections=4, threads=1)
    stop = threading.Event()

    def downloads():
        while not stop.is_set():
            fetch(svc, f"/search/{big}/download", token)

    def sign_ins():
        while not stop.is_set():
            svc.request("POST", "/auth/login", {"email": f"nobody-{uuid.uuid4().hex[:6]}@example.org", "password": "x" * 12})
            time.sleep(0.1)

    load = [threading.Thread(target=f) for f in (downloads, downloads, sign_ins)]
    for t in load:
        t.start()
    _, busy = median_wrk(url, token, connections=4, threads=1)
    stop.set()
    for t in load:
        t.join()
    report("GET /searches p99 beside 2 archive downloads and sign-ins (ms)", busy, alone, "ms", 2.0)


def bench_p99_storm(svc, token, clients=8):
    """The list's p99 while `clients` sign in (unknown e-mails) as fast as they are answered, in
    pairs with the list alone; and the sign-ins answered a second."""
    url = f"http://127.0.0.1:{svc.port}/api/v1/searches?page=1&per_page=20"
    alone, busy, rates = [], [], []
    for _ in range(RUNS):
        alone.append(wrk(url, token, connections=4, threads=1)[1])
        stop, answered = threading.Event(), []

        def sign_ins():
            while not stop.is_set():
                svc.request("POST", "/auth/login", {"email": f"nobody-{uuid.uuid4().hex[:6]}@example.org",
                                                    "password": "x" * 12})
                answered.append(1)

        load = [threading.Thread(target=sign_ins) for _ in range(clients)]
        for t in load:
            t.start()
        time.sleep(1)  # under way
        counted, t0 = len(answered), time.perf_counter()
        busy.append(wrk(url, token, connections=4, threads=1)[1])
        rates.append((len(answered) - counted) / (time.perf_counter() - t0))
        stop.set()
        for t in load:
            t.join()
    ratios = [b / a for a, b in zip(alone, busy)]
    report(f"GET /searches p99 beside {clients} clients signing in flat out (ms)", statistics.median(busy),
           statistics.median(alone), "ms", 2.0, spread=(min(ratios), max(ratios)))
    print(f"  sign-ins answered meanwhile: {statistics.median(rates):.1f}/s "
          f"({min(rates):.1f}-{max(rates):.1f}), --hash-threads as shipped", flush=True)


def bench_http(binary, replay, tmp, only):
    nginx = Nginx(tmp)
    try:
        database = str(pathlib.Path(tmp) / "http.db")
        svc, email, token, big = start_http_user(database, replay)
        if "http" in only:
            few = bench_pages(svc, nginx, token, big)
        if "archive" in only:
            svc = bench_archive(svc, database, replay, tmp, token, big)
        if "http" in only:
            svc = bench_many_searches(svc, database, replay, email, token, few)
        if "p99" in only:
            bench_p99(svc, token, big)
            bench_p99_storm(svc, token)
        svc.stop()
    finally:
        nginx.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--only", default="sources,http,archive,p99")
    parser.add_argument("server", nargs="?", default=str(ROOT / "build-server" / "server" / "quillory-server"))
    args = parser.parse_args()
    harness.SERVER = args.server
    harness.source_ids.__dict__.pop("cached", None)
    only = set(args.only.split(","))
    replay = ReplayServer()
    with tempfile.TemporaryDirectory() as tmp:
        try:
            if "sources" in only:
                bench_sources(args.server, replay, tmp)
            if only & {"http", "archive", "p99"}:
                bench_http(args.server, replay, tmp, only)
        finally:
            replay.close()
    missed = [name for name, met in results if not met]
    print(f"\n{len(results) - len(missed)} of {len(results)} goals met" + (": missed " + "; ".join(missed) if missed else ""))


if __name__ == "__main__":
    main()
