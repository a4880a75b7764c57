#!/usr/bin/env python3
"""Benchmark of a snowball, against the real binary on loopback.

The four sources that follow citation links (OpenAlex, Semantic Scholar, PubMed, Crossref) are
replayed from a citation graph (server/tests/citation_graph.py, "widegraph": each parent paper
cites ten works of a shared pool and is cited by two) so that every request takes one second. A
snowball of 50 seeds in both directions is timed from its POST to its completion, beside a plain
search against the same sources, and the requests each source received are counted.

Goal: the snowball ends within 3 s and sends OpenAlex at most 20 requests.

Usage: bench/bench_snowball.py [path/to/quillory-server]   (default: build-server/server/quillory-server)
"""
import collections
import pathlib
import statistics
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(ROOT / "server" / "tests"))
import harness  # noqa: E402
from replay_server import ReplayServer  # noqa: E402

RUNS = 5
SEEDS = 50
LINK_SOURCES = ["openalex", "semanticscholar", "pubmed", "crossref"]
GOAL_SECONDS, GOAL_OPENALEX = 3.0, 20


def timed(svc, token, start):
    """Seconds from `start()` (which returns the new search) to the search's end, and its end."""
    t0 = time.perf_counter()
    sid = start()["id"]
    while True:
        status = svc.request("GET", f"/search/{sid}/status", token=token)[1]
        if status["status"] in ("completed", "failed"):
            return time.perf_counter() - t0, status, sid
        time.sleep(0.005)


def main():
    harness.SERVER = sys.argv[1] if len(sys.argv) > 1 else str(ROOT / "build-server" / "server" / "quillory-server")
    replay = ReplayServer()
    with tempfile.TemporaryDirectory() as tmp:
        svc = harness.Service(str(pathlib.Path(tmp) / "bench-snowball.db"), replay,
                              modes={source: "delay1000widegraph" for source in LINK_SOURCES},
                              extra=["--sources", ",".join(LINK_SOURCES), "--free-searches-per-day", "100000"]).start()
        try:
            token, _ = svc.register()
            plain = []
            for i in range(RUNS):
                seconds, end, parent = timed(svc, token, lambda: svc.create_search(token, query=f"sensor arrays {i}",
                                                                                  num_results=60))
                assert end["status"] == "completed" and not end["source_errors"], end
                plain.append(seconds)
            papers = svc.request("GET", f"/search/{parent}/results?per_page=200", token=token)[1]["papers"]
            seeds = [p["id"] for p in papers[:SEEDS]]
            assert len(seeds) == SEEDS, len(papers)

            times, asked, found = [], None, 0
            for _ in range(RUNS):
                first = len(replay.requests)
                body = {"direction": "both", "paper_ids": seeds}

                def start():
                    status, answer = svc.request("POST", f"/search/{parent}/snowball", body, token=token)
                    assert status == 201, answer
                    return answer["search"]
                seconds, end, _ = timed(svc, token, start)
                assert end["status"] == "completed" and not end["source_errors"], end
                times.append(seconds)
                asked = collections.Counter(r["source"] for r in replay.requests[first:])
                found = end["total_results"]
        finally:
            svc.stop()
    replay.close()

    snowball = statistics.median(times)
    print(f"plain search, 4 sources answering after 1 s: median {statistics.median(plain):.3f} s "
          f"(min {min(plain):.3f}, max {max(plain):.3f}) over {RUNS}")
    print(f"snowball, {SEEDS} seeds, both directions:     median {snowball:.3f} s "
          f"(min {min(times):.3f}, max {max(times):.3f}) over {RUNS}; {found} papers kept")
    counts = ", ".join(f"{source} {asked[source]}" for source in LINK_SOURCES)
    print(f"   requests per snowball: {sum(asked.values())} ({counts})")
    met = snowball <= GOAL_SECONDS and asked["openalex"] <= GOAL_OPENALEX
    print(f"goal <= {GOAL_SECONDS:.0f} s and <= {GOAL_OPENALEX} OpenAlex requests: {'met' if met else 'MISSED'}")


if __name__ == "__main__":
    main()
