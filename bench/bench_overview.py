#!/usr/bin/env python3
"""A search's overview at 10,000 papers, beside the results page of the same search.

Runs the real binary on loopback, on SQLite and (with the PostgreSQL of the service tests,
server/tests/pg_cluster.sh) on PostgreSQL. One search is completed against replayed sources, then
its papers are replaced in the database by 10,000 generated ones (years, source sets, 300 venues
in two spellings, about 1,000 authors, citations with gaps, PDF links), with the folded keys the
service writes beside them. Then, over one kept-alive connection, it prints the median time of
GET /search/{id}/overview beside that of GET /search/{id}/results (a page of 50), and whether the
overview meets its goal of at most 16 ms.

Usage: bench/bench_overview.py [--backends sqlite,postgres] [--papers 10000] [path/to/quillory-server]
"""
import argparse
import http.client
import json
import os
import pathlib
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

GOAL_MS = 16.0
ROUNDS = 60

# One statement per table for both databases: n counts 1..N by a recursive query.
NUMBERS = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {count}) "
PAPERS = (
    "INSERT INTO papers (search_id, rank, seq, title, authors, year, citations, source, abstract, url, venue, "
    "venue_key, doi, pdf_url, relevance_score, quality_score) " + NUMBERS +
    "SELECT {sid}, i, i, 'Graphene sensors study ' || i, 'Author ' || (i % 997) || '; Second ' || (i % 89), "
    "CASE WHEN i % 13 = 0 THEN NULL ELSE 2000 + i % 25 END, CASE WHEN i % 7 = 0 THEN NULL ELSE (i * 37) % 5000 END, "
    "CASE i % 5 WHEN 0 THEN 'OpenAlex' WHEN 1 THEN 'OpenAlex, Semantic Scholar' WHEN 2 THEN 'Crossref, OpenAlex, PubMed' "
    "WHEN 3 THEN 'arXiv' ELSE 'Semantic Scholar, Crossref' END, 'graphene sensing', 'https://example.org/' || i, "
    "CASE WHEN i % 11 = 0 THEN NULL WHEN i % 4 = 0 THEN 'JOURNAL ' || (i % 300) ELSE 'Journal ' || (i % 300) END, "
    "CASE WHEN i % 11 = 0 THEN NULL ELSE 'journal ' || (i % 300) END, '10.5555/b.' || i, "
    "CASE WHEN i % 3 = 0 THEN 'https://example.org/' || i || '.pdf' END, 0.5, 0.5 FROM n")
AUTHORS = ("INSERT INTO paper_authors (search_id, seq, author_key, name) " + NUMBERS +
           "SELECT {sid}, i, 'author ' || (i % 997), CASE WHEN i % 6 = 0 THEN 'AUTHOR ' ELSE 'Author ' END || (i % 997) "
           "FROM n UNION ALL SELECT {sid}, i, 'second ' || (i % 89), 'Second ' || (i % 89) FROM n "
           "UNION ALL SELECT {sid}, i, 'third ' || (i % 3001), 'Third ' || (i % 3001) FROM n WHERE i % 2 = 0")


def fill(database, sid, count):
    harness.run_sql(database, f"DELETE FROM papers WHERE search_id = {sid}")
    harness.run_sql(database, f"DELETE FROM paper_authors WHERE search_id = {sid}")
    harness.run_sql(database, PAPERS.format(sid=sid, count=count))
    harness.run_sql(database, AUTHORS.format(sid=sid, count=count))
    harness.run_sql(database, f"UPDATE searches SET total_results = {count}, paper_seq = {count} WHERE id = {sid}")
    harness.run_sql(database, "ANALYZE")


def median_ms(conn, path, token):
    """The median time of ROUNDS requests after a few to warm up, and the last answer."""
    times, body = [], None
    for i in range(ROUNDS + 5):
        start = time.perf_counter()
        conn.request("GET", "/api/v1" + path, headers={"Authorization": f"Bearer {token}"})
        answer = conn.getresponse()
        body = answer.read()
        elapsed = (time.perf_counter() - start) * 1000
        assert answer.status == 200, (answer.status, body[:200])
        if i >= 5:
            times.append(elapsed)
    return statistics.median(times), json.loads(body)


def measure(backend, count, replay, tmp):
    harness.BACKEND = backend
    svc = harness.Service(harness.fresh_database(tempfile.mkdtemp(dir=tmp)), replay).start()
    try:
        token, _ = svc.register()
        sid = svc.create_search(token)["id"]
        assert svc.wait_for_end(token, sid)["status"] == "completed"
        fill(svc.database, sid, count)
        conn = http.client.HTTPConnection("127.0.0.1", svc.port)
        page_ms, page = median_ms(conn, f"/search/{sid}/results?page=2&per_page=50", token)
        overview_ms, overview = median_ms(conn, f"/search/{sid}/overview", token)
        conn.close()
        assert overview["papers"] == count and page["total"] == count, (overview["papers"], page["total"])
        met = overview_ms <= GOAL_MS
        print(f"{backend:<10} {count} papers: overview {overview_ms:7.2f} ms   results page of 50 {page_ms:7.2f} ms   "
              f"ratio {overview_ms / page_ms:5.2f}   goal <= {GOAL_MS:.0f} ms {'met' if met else 'MISSED'}", flush=True)
        return met
    finally:
        svc.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--backends", default="sqlite,postgres")
    parser.add_argument("--papers", type=int, default=10000)
    parser.add_argument("server", nargs="?", default=str(ROOT / "build-server" / "server" / "quillory-server"))
    args = parser.parse_args()
    harness.SERVER = args.server
    replay = ReplayServer()
    met = True
    with tempfile.TemporaryDirectory() as tmp:
        state = pathlib.Path(tmp) / "pg-url"
        for backend in args.backends.split(","):
            if backend == "postgres":
                subprocess.run(["sh", str(ROOT / "server/tests/pg_cluster.sh"), "start", str(state)], check=True)
                harness.PG_URL_FILE = str(state)
            try:
                met = measure(backend, args.papers, replay, tmp) and met
            finally:
                if backend == "postgres":
                    subprocess.run(["sh", str(ROOT / "server/tests/pg_cluster.sh"), "stop", str(state)], check=True)
    replay.close()
    sys.exit(0 if met else 1)


if __name__ == "__main__":
    main()
