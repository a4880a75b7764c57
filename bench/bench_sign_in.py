#!/usr/bin/env python3
"""Sign-in storm against other routes, run against the real binary on loopback.

Measures the latency of GET /api/v1/plans from one client, alone and beside sign-in attempts with
unknown e-mails: (a) about 10 a second, (b) 8 clients sending them as fast as they are answered.
Before password hashing had threads of its own, every hash held one of the two HTTP threads.

Usage: bench/bench_sign_in.py [path/to/quillory-server]   (default: build-server/server/quillory-server)
"""
import collections
import pathlib
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(ROOT / "server" / "tests"))
import harness  # noqa: E402
from replay_server import ReplayServer  # noqa: E402


def start(binary, replay, tmp):
    harness.SERVER = binary
    harness.source_ids.__dict__.pop("cached", None)
    svc = harness.Service(str(pathlib.Path(tmp) / "bench-sign-in.db"), replay)
    if "--sign-in-per-minute" not in subprocess.run([binary, "--help"], capture_output=True, text=True).stdout:
        i = svc.args.index("--sign-in-per-minute")  # an older binary without throttling
        del svc.args[i:i + 2]
    return svc.start()


def latencies(svc, seconds):
    out = []
    end = time.time() + seconds
    while time.time() < end:
        t0 = time.perf_counter()
        status, _ = svc.request("GET", "/plans")
        out.append((time.perf_counter() - t0) * 1000)
        assert status == 200, status
    return out


def storm(svc, clients, per_second, seconds):
    stop = threading.Event()
    statuses = collections.Counter()

    def client():
        while not stop.is_set():
            t0 = time.time()
            email = f"nobody-{uuid.uuid4().hex[:8]}@example.org"
            try:
                statuses[svc.request("POST", "/auth/login", {"email": email, "password": "guess-guess"})[0]] += 1
            except OSError:
                statuses["error"] += 1
            if per_second:
                time.sleep(max(0.0, clients / per_second - (time.time() - t0)))

    threads = [threading.Thread(target=client) for _ in range(clients)]
    for t in threads:
        t.start()
    time.sleep(1)  # under way
    got = latencies(svc, seconds)
    stop.set()
    for t in threads:
        t.join()
    return got, statuses


def summary(name, ms, statuses=None):
    ms = sorted(ms)
    p90 = ms[int(len(ms) * 0.9) - 1]
    extra = f"; sign-in answers {dict(statuses)}" if statuses else ""
    print(f"{name:34} median {statistics.median(ms):8.1f} ms   p90 {p90:8.1f} ms   max {ms[-1]:8.1f} ms   ({len(ms)} GETs){extra}")


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else str(ROOT / "build-server" / "server" / "quillory-server")
    replay = ReplayServer()
    with tempfile.TemporaryDirectory() as tmp:
        svc = start(binary, replay, tmp)
        try:
            summary("GET /plans alone", latencies(svc, 5))
            summary("beside ~10 sign-ins/s", *storm(svc, 4, 10, 8))
            summary("beside 8 clients signing in", *storm(svc, 8, 0, 8))
        finally:
            svc.stop()
    replay.close()


if __name__ == "__main__":
    main()
