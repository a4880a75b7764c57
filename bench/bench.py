#!/usr/bin/env python3
"""Benchmarks of quillory-server, run against the real binary on loopback:

  a) one search against two replayed sources that each answer after one second
     (aim: completed in under 1.3 s, because the sources are asked at once);
  b) signed-in GET /api/v1/searches with 20 searches, driven by wrk
     (aim: 5,000 requests a second or more, no errors);
  c) building the archive of a 500-paper search (aim: under 200 ms).

Usage: bench/bench.py [path/to/quillory-server]   (default: build-server/server/quillory-server)
"""
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(ROOT / "server" / "tests"))
import harness  # noqa: E402
from replay_server import ReplayServer  # noqa: E402


def start(replay, tmp, openalex, arxiv, extra=()):
    svc = harness.Service(str(pathlib.Path(tmp) / f"bench-{openalex}.db"), replay, openalex=openalex, arxiv=arxiv,
                          extra=["--free-searches-per-day", "100000", *extra])
    return svc.start()


def search_latency(replay, tmp):
    svc = start(replay, tmp, "delay1000", "delay1000")
    try:
        token, _ = svc.register()
        times = []
        for _ in range(5):
            t0 = time.perf_counter()
            sid = svc.create_search(token)["id"]
            while svc.request("GET", f"/search/{sid}/status", token=token)[1]["status"] not in ("completed", "failed"):
                time.sleep(0.01)
            times.append(time.perf_counter() - t0)
        return times
    finally:
        svc.stop()


def list_throughput(replay, tmp, seconds=10):
    svc = start(replay, tmp, "ok", "ok", extra=["--http-threads", "2"])
    try:
        token, _ = svc.register()
        ids = [svc.create_search(token, query=f"graphene sensors {i}")["id"] for i in range(20)]
        for sid in ids:
            svc.wait_for_end(token, sid)
        url = f"http://127.0.0.1:{svc.port}/api/v1/searches?page=1&per_page=20&sort=newest"
        run = subprocess.run(["wrk", "-t2", "-c32", f"-d{seconds}s", "-H", f"Authorization: Bearer {token}", url],
                             capture_output=True, text=True, check=True)
        rps = float(re.search(r"Requests/sec:\s+([\d.]+)", run.stdout).group(1))
        non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", run.stdout)
        socket_errors = re.search(r"Socket errors: (.*)", run.stdout)
        return rps, int(non2xx.group(1)) if non2xx else 0, socket_errors.group(1) if socket_errors else "none", run.stdout
    finally:
        svc.stop()


def archive_time(replay, tmp):
    svc = start(replay, tmp, "many", "ok")
    try:
        token, _ = svc.register()
        sid = svc.create_search(token, num_results=500, year_start=1990)["id"]
        end = svc.wait_for_end(token, sid, timeout=60)
        assert end["total_results"] == 500, end
        times, size = [], 0
        for _ in range(10):
            t0 = time.perf_counter()
            status, data = svc.request("GET", f"/search/{sid}/download", token=token)
            times.append(time.perf_counter() - t0)
            assert status == 200
            size = len(data)
        return times, size
    finally:
        svc.stop()


def main():
    server = sys.argv[1] if len(sys.argv) > 1 else str(ROOT / "build-server" / "server" / "quillory-server")
    harness.SERVER = server
    replay = ReplayServer()
    with tempfile.TemporaryDirectory() as tmp:
        lat = search_latency(replay, tmp)
        print(f"a) search with two 1 s sources: median {statistics.median(lat):.3f} s, "
              f"min {min(lat):.3f} s, max {max(lat):.3f} s over {len(lat)} runs (aim < 1.3 s)")
        rps, non2xx, sock, _ = list_throughput(replay, tmp)
        print(f"b) GET /api/v1/searches (20 searches), wrk -t2 -c32 -d10s: {rps:,.0f} requests/s, "
              f"non-2xx {non2xx}, socket errors: {sock} (aim >= 5,000/s, no errors)")
        times, size = archive_time(replay, tmp)
        print(f"c) archive of a 500-paper search ({size / 1024:.0f} KiB): median {statistics.median(times) * 1000:.1f} ms, "
              f"max {max(times) * 1000:.1f} ms over {len(times)} downloads (aim < 200 ms)")
    replay.close()


if __name__ == "__main__":
    main()
