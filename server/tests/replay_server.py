"""Replays recorded source answers over HTTP on a loopback port, for the service's tests.

The first path segment picks the behaviour, the second the source, so one replay server can play
healthy and broken sources at once: /ok/openalex/works, /throttle/arxiv/query, /delay1000/...

A recorded answer is fixtures/<source>/<behaviour>.<endpoint>.<ext> or <behaviour>.<ext> (the
endpoint is the last path segment: "esearch", "efetch", "works"), falling back to the "ok"
answer. A <name>.head file beside it holds the recorded status line and headers: the status on
its first line, then "Name: value" lines.

Behaviours played without a recording of their own:
  hang       never answers (within hang_seconds)     fail      500
  delayN     the "ok" answer after N ms; delayNmany and the like play another behaviour after the wait
  big        an oversized body                       cutoff    the "ok" answer cut off halfway, as 200
  longerror  arXiv's error feed with a reason of 20,000 characters, most of them two bytes long
  many       answers generated for paging (any page of a long result list)
  rich       the same with OpenAlex works of real length (long abstracts, many authors)
  throttle   the source's recorded 429, or a bare 429 when it has none
  retry      429 with Retry-After: 1                 bare429   429 with no hint when to retry
  waitlong   429 with Retry-After: 3600              busy      503 with Retry-After: 1
  scripted   the next behaviour of the source's script (see ReplayServer.script)
  heldX      behaviour X (or "ok") once ReplayServer.release lets the source's answers go
  feed       the works published last (ReplayServer.publish), in every search source's format, so
             that answers change between a search and its re-runs (see alert_feed.py)
  overview   the papers of overview_corpus.py, with known overlaps (OpenAlex, Semantic Scholar)
  graph, widegraph  a citation graph's answers, in every source's format (see citation_graph.py);
             Semantic Scholar's batch lookup is the one POST the replay answers
  real-NAME  an answer the source really sent: NAME.* under real_answers/<source>/ of the shared
             folder ($QUILLORY_SHARED, by default ../shared beside the repository); pages after the
             first are empty, and PubMed's esearch lists the PMIDs of the recorded efetch when no
             esearch was recorded
Run as a program it serves until killed and prints its port on the first line.
"""
import json
import os
import re
import sys
import pathlib
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import alert_feed
import citation_graph
import overview_corpus

FIXTURES = pathlib.Path(__file__).resolve().parent / "fixtures"
SHARED = pathlib.Path(os.environ.get("QUILLORY_SHARED") or FIXTURES.parents[2].parent / "shared")
REAL_ANSWERS = SHARED / "real_answers"

CONTENT_TYPES = {".json": "application/json", ".xml": "application/xml; charset=utf-8", ".txt": "text/plain"}
HINTED = {"retry": (429, "1"), "waitlong": (429, "3600"), "busy": (503, "1"), "bare429": (429, None)}


def recorded(source, mode, endpoint):
    """(status, headers, content type, body) of the recording for this behaviour and endpoint."""
    for name in (f"{mode}.{endpoint}", mode, f"ok.{endpoint}", "ok"):
        for ext, ctype in CONTENT_TYPES.items():
            path = FIXTURES / source / (name + ext)
            if not path.exists():
                continue
            if source == "arxiv" and ext == ".xml":
                ctype = "application/atom+xml; charset=utf-8"
            status, headers = 200, []
            head = path.with_suffix(".head")
            if head.exists():
                lines = head.read_text().splitlines()
                status = int(lines[0].split()[0])
                headers = [tuple(part.strip() for part in line.split(":", 1)) for line in lines[1:] if ":" in line]
            return status, headers, ctype, path.read_bytes()
    return 404, [], "text/plain", b"no recorded answer"


WORDS = ("graphene sensor drift humidity response calibration layer substrate device array signal noise "
         "temperature selectivity gas detection film transfer contact resistance measurement baseline").split()


def rich_abstract(n, length=1100):
    """About `length` characters of abstract, different for every paper, as OpenAlex ships it."""
    words, size, i = [], 0, n
    while size < length:
        word = WORDS[(i * 7 + n) % len(WORDS)]
        words.append(word)
        size += len(word) + 1
        i += 1
    return {word: [pos for pos, w in enumerate(words) if w == word] for word in dict.fromkeys(words)}


def generated(source, endpoint, params, total=1000, rich=False):
    """A page of a long synthetic result list, in the source's own format, for paging runs; `rich`
    gives OpenAlex works the length of real ones (abstracts of about 1,100 characters, 6 to 12
    authors)."""
    def arg(name, default):
        return int(params.get(name, [str(default)])[0])

    def work(n):
        return {"n": n, "title": f"Graphene sensors study number {n}", "doi": f"10.5555/{source}.{n}",
                "year": 2019 + n % 6, "author": (f"Author{n}", f"Surname{n % 37}")}

    if source == "openalex":
        page, per_page = arg("page", 1), arg("per_page", 25)
        first = (page - 1) * per_page
        results = [{
            "id": f"https://openalex.org/W9{w['n']:08d}", "doi": "https://doi.org/" + w["doi"], "title": w["title"],
            "publication_year": w["year"], "cited_by_count": w["n"] * 7 % 500,
            "authorships": [{"author": {"display_name": " ".join(w["author"])}}, {"author": {"display_name": "Second Author"}}],
            "primary_location": {"landing_page_url": f"https://example.org/w/{w['n']}", "source": {"display_name": "Load Journal"}},
            "best_oa_location": {"pdf_url": f"https://example.org/w/{w['n']}.pdf"},
            "abstract_inverted_index": rich_abstract(w["n"]) if rich else
            {t: [i] for i, t in enumerate(f"graphene sensing results for case {w['n']} with drift".split())},
        } for w in map(work, range(first, min(total, first + per_page)))]
        if rich:
            for r, w in zip(results, map(work, range(first, first + len(results)))):
                r["authorships"] = [{"author": {"display_name": f"{w['author'][0]} Coauthor{k} Surname{(w['n'] + k) % 97}"}}
                                    for k in range(6 + w["n"] % 7)]
        return {"meta": {"count": total, "page": page, "per_page": per_page}, "results": results}
    if source == "semanticscholar":
        offset, limit = arg("offset", 0), arg("limit", 100)
        data = [{"paperId": f"s2-{w['n']}", "externalIds": {"DOI": w["doi"].upper()}, "title": w["title"], "year": w["year"],
                 "authors": [{"authorId": str(w["n"]), "name": " ".join(w["author"])}], "citationCount": w["n"] % 50,
                 "url": f"https://www.semanticscholar.org/paper/s2-{w['n']}", "abstract": None, "venue": ""}
                for w in map(work, range(offset, min(total, offset + limit)))]
        answer = {"total": total, "offset": offset, "data": data}
        if offset + limit < total:
            answer["next"] = offset + limit
        return answer
    if source == "pubmed" and endpoint == "esearch":
        ids = [str(90000000 + n) for n in range(min(total, arg("retmax", 20)))]
        return {"header": {"type": "esearch"}, "esearchresult": {"count": str(total), "retmax": str(len(ids)), "idlist": ids}}
    if source == "pubmed" and endpoint == "efetch":
        articles = []
        for pmid in params.get("id", [""])[0].split(","):
            w = work(int(pmid) - 90000000)
            articles.append(
                f"<PubmedArticle><MedlineCitation><PMID>{pmid}</PMID><Article><Journal><Title>Load Journal</Title>"
                f"<JournalIssue><PubDate><Year>{w['year']}</Year></PubDate></JournalIssue></Journal>"
                f"<ArticleTitle>{w['title']}.</ArticleTitle><AuthorList><Author><LastName>{w['author'][1]}</LastName>"
                f"<ForeName>{w['author'][0]}</ForeName></Author></AuthorList></Article></MedlineCitation><PubmedData>"
                f"<ArticleIdList><ArticleId IdType=\"doi\">{w['doi']}</ArticleId></ArticleIdList></PubmedData></PubmedArticle>")
        return "<?xml version=\"1.0\"?><PubmedArticleSet>" + "".join(articles) + "</PubmedArticleSet>"
    if source == "core":
        offset, limit = arg("offset", 0), arg("limit", 10)
        results = [{"id": 500000 + w["n"], "title": w["title"], "doi": w["doi"], "yearPublished": w["year"],
                    "authors": [{"name": f"{w['author'][1]}, {w['author'][0]}"}], "downloadUrl": ""}
                   for w in map(work, range(offset, min(total, offset + limit)))]
        return {"totalHits": total, "limit": limit, "offset": offset, "results": results}
    if source == "crossref":
        offset, rows = arg("offset", 0), arg("rows", 20)
        items = [{"DOI": w["doi"], "title": [w["title"]], "author": [{"given": w["author"][0], "family": w["author"][1]}],
                  "issued": {"date-parts": [[w["year"]]]}, "URL": "https://doi.org/" + w["doi"], "type": "journal-article"}
                 for w in map(work, range(offset, min(total, offset + rows)))]
        return {"status": "ok", "message-type": "work-list", "message": {"total-results": total, "items": items}}
    return None


def real_answer(source, name, endpoint, params):
    """(content type, body) of an answer the source really sent, or None when none was recorded."""
    folder = REAL_ANSWERS / source

    def first(name_param, default=0):
        return int(params.get(name_param, [str(default)])[0])

    if source == "pubmed":
        fetched = folder / f"{name}.efetch.xml"
        if not fetched.exists():
            return None
        xml = fetched.read_text(encoding="utf-8")
        articles = re.findall(r"<PubmedArticle>.*?</PubmedArticle>", xml, re.S)
        if endpoint == "efetch":
            asked = set(params.get("id", [""])[0].split(","))
            kept = [a for a in articles if re.search(r"<PMID[^>]*>(\d+)</PMID>", a).group(1) in asked]
            head, tail = xml.split("<PubmedArticle>", 1)[0], "</PubmedArticleSet>\n"
            return CONTENT_TYPES[".xml"], (head + "".join(kept) + tail).encode()
        searched = folder / f"{name}.esearch.json"
        if searched.exists():
            return CONTENT_TYPES[".json"], searched.read_bytes()
        ids = [re.search(r"<PMID[^>]*>(\d+)</PMID>", a).group(1) for a in articles]
        result = {"count": str(len(ids)), "retmax": str(len(ids)), "retstart": "0", "idlist": ids}
        return CONTENT_TYPES[".json"], json.dumps({"header": {"type": "esearch"}, "esearchresult": result}).encode()
    recorded_files = sorted(folder.glob(f"{name}.*"))
    if not recorded_files:
        return None
    path = recorded_files[0]
    if source == "arxiv":
        feed = path.read_text(encoding="utf-8")
        if first("start") > 0:
            feed = re.sub(r"<entry>.*?</entry>\s*", "", feed, flags=re.S)
        return "application/atom+xml; charset=utf-8", feed.encode()
    later = {"openalex": first("page", 1) > 1, "crossref": first("offset") > 0, "semanticscholar": first("offset") > 0}
    if not later.get(source):
        return CONTENT_TYPES[".json"], path.read_bytes()
    answer = json.loads(path.read_bytes())
    if source == "openalex":
        answer = {**answer, "results": [], "meta": {**answer.get("meta", {}), "next_cursor": None}}
    elif source == "crossref":
        answer = {**answer, "message": {**answer["message"], "items": []}}
    else:
        answer = {key: value for key, value in answer.items() if key not in ("next", "token")} | {"data": []}
    return CONTENT_TYPES[".json"], json.dumps(answer).encode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.post_body = self.rfile.read(length) if length else b""
        return self.do_GET()

    def do_GET(self):
        # How many requests of each source are being answered at once, at most.
        source = self.path.strip("/").split("/")[1] if self.path.count("/") >= 2 else ""
        with self.server.lock:
            self.server.in_flight[source] = self.server.in_flight.get(source, 0) + 1
            self.server.peak[source] = max(self.server.peak.get(source, 0), self.server.in_flight[source])
        self.logged = None  # one handler serves every request of a kept-alive connection
        try:
            return self.answer_get()
        finally:
            with self.server.lock:
                self.server.in_flight[source] -= 1
            if self.logged is not None:
                self.logged["answered"] = time.monotonic()

    def answer_get(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.strip("/").split("/")
        params = urllib.parse.parse_qs(url.query)
        if len(parts) < 2:
            return self.answer(404, "text/plain", b"unknown path")
        mode, source = parts[0], parts[1]
        if mode == "scripted":
            mode = self.server.next_behaviour(source)
        endpoint = parts[2] if source == "unpaywall" and len(parts) > 2 else parts[-1].split(".")[0]
        body = getattr(self, "post_body", None) if self.command == "POST" else None
        self.logged = {"path": url.path, "query": params, "mode": mode, "source": source, "endpoint": endpoint,
                       "headers": {k.lower(): v for k, v in self.headers.items()}, "time": time.monotonic(),
                       "method": self.command, "target": self.path, "body": body}
        self.server.requests.append(self.logged)
        if mode == "hang":
            time.sleep(self.server.hang_seconds)
            return self.answer(200, "application/json", b"{}")
        if mode == "fail":
            return self.answer(500, "text/html", b"<html><body>Internal Server Error</body></html>")
        if mode.startswith("delay"):
            digits = mode[5:].rstrip("abcdefghijklmnopqrstuvwxyz")
            time.sleep(int(digits) / 1000.0)
            mode = mode[5 + len(digits):] or "ok"
        if mode.startswith("held"):
            self.server.gate(source).wait(self.server.hang_seconds)
            mode = mode[4:] or "ok"
        with self.server.lock:
            works = list(self.server.feed)
        fed = alert_feed.answer(mode, source, endpoint, params, works)
        if fed is not None:
            return self.answer(200, *fed)
        corpus = overview_corpus.answer(mode, source, params)
        if corpus is not None:
            return self.answer(200, "application/json", json.dumps(corpus).encode())
        graph = citation_graph.answer(mode, source, endpoint, params, body)
        if graph is not None:
            return self.answer(200, *graph)
        if mode == "big":
            return self.answer(200, "application/json", b" " * (4 << 20) + b"{}")
        if mode == "cutoff":
            _, _, ctype, body = recorded(source, "ok", endpoint)
            return self.answer(200, ctype, body[:len(body) // 2])
        if mode == "longerror":
            _, _, ctype, body = recorded(source, "errorfeed", endpoint)
            reason = "!" + "\u00e9" * 20000
            return self.answer(200, ctype, body.replace(b"incorrect id format for 1234.12345", reason.encode()))
        if mode in ("many", "rich"):
            body = generated(source, endpoint, params, rich=mode == "rich")
            if body is not None:
                xml = isinstance(body, str)
                return self.answer(200, "application/xml" if xml else "application/json",
                                   body.encode() if xml else json.dumps(body).encode())
        if mode.startswith("real-"):
            answer = real_answer(source, mode[5:], endpoint, params)
            if answer is None:
                return self.answer(404, "text/plain", b"no real answer recorded")
            return self.answer(200, *answer)
        if mode in HINTED:
            status, wait = HINTED[mode]
            _, _, ctype, body = recorded(source, "throttle", endpoint)
            return self.answer(status, ctype, body, [("Retry-After", wait)] if wait else [])
        status, headers, ctype, body = recorded(source, mode, endpoint)
        if mode == "throttle" and status == 200:
            return self.answer(429, "text/plain", b"Rate exceeded.")
        if source == "unpaywall" and status == 200 and not self.knows_doi(body, "/".join(parts[3:])):
            status, headers, ctype, body = recorded(source, "unknown", endpoint)
        self.answer(status, ctype, body, headers)

    @staticmethod
    def knows_doi(body, doi):
        # One recording answers for its own DOI only, as Unpaywall would.
        return json.loads(body).get("doi", "").lower() == urllib.parse.unquote(doi).lower()

    def answer(self, status, ctype, body, headers=()):
        try:
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            for name, value in headers:
                if name.lower() not in ("content-type", "content-length"):
                    self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass


class ReplayHTTPServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A service that stops drops its kept-alive connections: not a fault of the replay.
        if isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            return
        super().handle_error(request, client_address)

    def __init__(self, *args):
        super().__init__(*args)
        self.requests = []
        self.hang_seconds = 30
        self.scripts = {}
        self.gates = {}
        self.lock = threading.Lock()
        self.in_flight = {}
        self.peak = {}
        self.feed = []

    def gate(self, source):
        with self.lock:
            return self.gates.setdefault(source, threading.Event())

    def next_behaviour(self, source):
        with self.lock:
            script = self.scripts.get(source) or ["ok"]
            return script.pop(0) if len(script) > 1 else script[0]


class ReplayServer:
    def __init__(self, hang_seconds=30):
        self.httpd = ReplayHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.hang_seconds = hang_seconds
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def base(self, mode, source):
        return f"http://127.0.0.1:{self.port}/{mode}/{source}"

    def script(self, source, behaviours):
        """The behaviours a "scripted" source plays, one per request; the last one then stays."""
        with self.httpd.lock:
            self.httpd.scripts[source] = list(behaviours)

    def publish(self, works):
        """What the "feed" behaviour answers from now on: these alert_feed.Work records."""
        with self.httpd.lock:
            self.httpd.feed = list(works)

    def hold(self, source):
        """Holds the answers of a "held" source back until release(source)."""
        self.httpd.gate(source).clear()

    def release(self, source):
        self.httpd.gate(source).set()

    def peak(self, source):
        """The most requests of the source answered at once since the last reset_peak()."""
        with self.httpd.lock:
            return self.httpd.peak.get(source, 0)

    def reset_peak(self):
        with self.httpd.lock:
            self.httpd.peak = dict(self.httpd.in_flight)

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
