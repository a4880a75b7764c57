"""Replays recorded source answers over HTTP on a loopback port, for the service's tests.

The first path segment picks the behaviour, the second the source, so one replay server can play
healthy and broken sources at once: /ok/openalex/works, /throttle/arxiv/query, /delay1000/...
A recorded answer is fixtures/<source>/<behaviour>.json or .xml; "throttle" answers 429,
"fail" 500, "hang" never, "delayN" the "ok" answer after N ms, "big" an oversized body.
Run as a program it serves until killed and prints its port on the first line.
"""
import json
import pathlib
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FIXTURES = pathlib.Path(__file__).resolve().parent / "fixtures"

CONTENT_TYPES = {".json": "application/json", ".xml": "application/atom+xml; charset=utf-8"}


def recorded(source, mode):
    """The recorded answer fixtures/<source>/<mode>.<ext>, or the source's "ok" answer."""
    for name in (mode, "ok"):
        for path in sorted((FIXTURES / source).glob(name + ".*")):
            return CONTENT_TYPES.get(path.suffix, "application/octet-stream"), path.read_bytes()
    return "text/plain", b"no recorded answer"


def many_works(query, total=600):
    """A synthetic OpenAlex answer page drawn from `total` distinct works, for load runs."""
    params = urllib.parse.parse_qs(query)
    page = int(params.get("page", ["1"])[0])
    per_page = int(params.get("per_page", ["25"])[0])
    first = (page - 1) * per_page
    results = []
    for n in range(first, min(total, first + per_page)):
        results.append({
            "id": f"https://openalex.org/W9{n:08d}", "doi": f"https://doi.org/10.5555/load.{n}",
            "title": f"Graphene sensors study number {n}", "publication_year": 2019 + n % 6,
            "authorships": [{"author": {"display_name": f"Author{n} Surname{n % 37}"}},
                            {"author": {"display_name": "Second Author"}}],
            "primary_location": {"landing_page_url": f"https://example.org/w/{n}", "source": {"display_name": "Load Journal"}},
            "best_oa_location": {"pdf_url": f"https://example.org/w/{n}.pdf"}, "cited_by_count": n * 7 % 500,
            "abstract_inverted_index": {w: [i] for i, w in enumerate(f"graphene sensing results for case {n} with drift".split())},
        })
    return json.dumps({"meta": {"count": total, "page": page, "per_page": per_page}, "results": results}).encode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.strip("/").split("/")
        self.server.requests.append({"path": url.path, "query": urllib.parse.parse_qs(url.query)})
        if len(parts) < 2:
            return self.answer(404, "text/plain", b"unknown path")
        mode, source = parts[0], parts[1]
        if mode == "hang":
            time.sleep(self.server.hang_seconds)
            return self.answer(200, "application/json", b"{}")
        if mode == "fail":
            return self.answer(500, "text/html", b"<html><body>Internal Server Error</body></html>")
        if mode.startswith("delay"):
            time.sleep(int(mode[5:]) / 1000.0)
            mode = "ok"
        if mode == "many" and source == "openalex":
            return self.answer(200, "application/json", many_works(url.query))
        if mode == "big":
            return self.answer(200, "application/json", b" " * (4 << 20) + b"{}")
        if mode == "throttle" and not list((FIXTURES / source).glob("throttle.*")):
            return self.answer(429, "text/plain", b"Rate exceeded.")
        ctype, body = recorded(source, mode)
        self.answer(429 if mode == "throttle" else 200, ctype, body)

    def answer(self, status, ctype, body):
        try:
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass


class ReplayServer:
    def __init__(self, hang_seconds=30):
        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.httpd.requests = []
        self.httpd.hang_seconds = hang_seconds
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def base(self, mode, source):
        return f"http://127.0.0.1:{self.port}/{mode}/{source}"

    @property
    def requests(self):
        return self.httpd.requests

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


if __name__ == "__main__":
    server = ReplayServer()
    print(server.port, flush=True)
    try:
        server.thread.join()
    except KeyboardInterrupt:
        pass
