#!/usr/bin/env python3
"""Benchmark of a search that asks every source, against the real binary on loopback.

The six search sources (OpenAlex, Semantic Scholar, PubMed, arXiv, Crossref, CORE) are replayed
so that each one's answer takes one second; Unpaywall answers at once. Because the sources are
asked at once, a search should end in under 1.3 s. PubMed needs two requests in turn (the id
list, then the records), so:

  a) each source answers its search in 1 s: PubMed's id list after 1 s, its records at once
     (aim: < 1.3 s);
  b) every single request takes 1 s: PubMed's two then take 2 s, which bounds the search.

Also reported: the requests each source received per search.

Usage: bench/bench_sources.py [path/to/quillory-server]   (default: build-server/server/quillory-server)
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

RUNS = 7


def run(replay, tmp, name, pubmed_script):
    modes = {source: "delay1000" for source in harness.SEARCH_SOURCES}
    modes["pubmed"] = "scripted"
    svc = harness.Service(str(pathlib.Path(tmp) / f"bench-{name}.db"), replay, modes=modes,
                          extra=[*harness.EVERY_SOURCE, "--free-searches-per-day", "100000"]).start()
    try:
        token, _ = svc.register()
        times, per_search = [], []
        for i in range(RUNS):
            replay.script("pubmed", list(pubmed_script))
            first = len(replay.requests)
            t0 = time.perf_counter()
            sid = svc.create_search(token, query=f"graphene sensors {i}")["id"]
            while True:
                status = svc.request("GET", f"/search/{sid}/status", token=token)[1]
                if status["status"] in ("completed", "failed"):
                    break
                time.sleep(0.005)
            times.append(time.perf_counter() - t0)
            assert status["status"] == "completed" and not status["source_errors"], status
            per_search.append(collections.Counter(r["source"] for r in replay.requests[first:]))
        return times, per_search[-1]
    finally:
        svc.stop()


def main():
    harness.SERVER = sys.argv[1] if len(sys.argv) > 1 else str(ROOT / "build-server" / "server" / "quillory-server")
    replay = ReplayServer()
    with tempfile.TemporaryDirectory() as tmp:
        for label, script in (("a) each source answers in 1 s", ["delay1000", "ok"]),
                              ("b) every request takes 1 s", ["delay1000"])):
            times, asked = run(replay, tmp, label[0], script)
            counts = ", ".join(f"{source} {asked[source]}" for source in harness.SEARCH_SOURCES + ["unpaywall"])
            print(f"{label}: median {statistics.median(times):.3f} s, min {min(times):.3f} s, max {max(times):.3f} s "
                  f"over {len(times)} searches{' (aim < 1.3 s)' if label.startswith('a') else ''}")
            print(f"   requests per search: {sum(asked.values())} ({counts})")
    replay.close()


if __name__ == "__main__":
    main()
