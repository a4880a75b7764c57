"""What keeps the service fast as work grows: a source's pages asked at once, answers reused from
the shared cache, a source's pacing kept across processes, and archives made once."""
import pathlib
import re
import socket
import stat
import struct
import unittest
import urllib.request

from harness import BACKEND, ServiceTest, free_port, fresh_database


class ScaleTests(ServiceTest):
    def run_search(self, svc, token=None, **fields):
        token = token or svc.register()[0]
        sid = svc.create_search(token, **fields)["id"]
        end = svc.wait_for_end(token, sid, timeout=60)
        self.assertEqual((end["status"], end["error_message"]), ("completed", None), end)
        return token, sid

    def test_pages_of_a_source_are_asked_at_once(self):
        svc = self.start_service(openalex="delay500many", arxiv="empty")
        self.replay.reset_peak()
        before = len(self.replay.requests)
        self.run_search(svc, num_results=500)
        pages = sorted(int(r["query"]["page"][0]) for r in self.replay.requests[before:] if r["source"] == "openalex")
        self.assertEqual(pages, [1, 2, 3, 4, 5])
        self.assertGreaterEqual(self.replay.peak("openalex"), 3)

    def test_searches_run_side_by_side(self):
        # Sixteen at once, each signed-in request and each write on whichever pooled connection
        # comes: none may leave a connection unable to write.
        svc = self.start_service(openalex="delay300", arxiv="empty", extra=["--searches-in-flight", "16"])
        token, _ = svc.register()
        self.replay.reset_peak()
        ids = [svc.create_search(token, query=f"graphene sensors {i}")["id"] for i in range(10)]
        for sid in ids:
            end = svc.wait_for_end(token, sid, timeout=60)
            self.assertEqual((end["status"], end["error_message"]), ("completed", None), end)
            self.assertEqual(svc.request("GET", "/searches?per_page=5", token=token)[0], 200)
        self.assertGreaterEqual(self.replay.peak("openalex"), 4)
        self.assertNotIn("could not take a search", svc.read_log())

    def test_same_request_is_answered_from_the_cache(self):
        database = fresh_database(self.tmp.name)
        metrics_port = free_port()
        svc = self.start_service(database, extra=["--source-cache", "3600", "--metrics-listen", f"127.0.0.1:{metrics_port}"])
        token, first = self.run_search(svc)
        asked = len(self.replay.requests)
        _, second = self.run_search(svc, token=token)
        self.assertEqual(len(self.replay.requests), asked, "the second search should not reach the sources")
        titles = [[p["title"] for p in svc.request("GET", f"/search/{sid}/results", token=token)[1]["papers"]]
                  for sid in (first, second)]
        self.assertEqual(titles[0], titles[1])
        self.assertTrue(titles[0])
        self.assertIn("openalex: answer reused from the cache", svc.read_log())
        metrics = urllib.request.urlopen(f"http://127.0.0.1:{metrics_port}/metrics", timeout=10).read().decode()
        hits = re.search(r"^quillory_source_cache_hits_total (\d+)$", metrics, re.M)
        self.assertTrue(hits and int(hits.group(1)) >= 2, metrics)
        # Another process on the same database shares the answers; a different query does not.
        svc.stop()
        again = self.start_service(database, extra=["--source-cache", "3600"])
        self.run_search(again)
        self.assertEqual(len(self.replay.requests), asked)
        self.run_search(again, query="perovskite solar cells")
        self.assertGreater(len(self.replay.requests), asked)

    def test_archive_is_made_once_and_revalidated(self):
        database = fresh_database(self.tmp.name)
        svc = self.start_service(database)
        token, sid = self.run_search(svc)
        status, first = svc.request("GET", f"/search/{sid}/download", token=token)
        self.assertEqual(status, 200)
        etag = svc.last_headers["etag"]
        self.assertEqual(int(svc.last_headers["content-length"]), len(first))
        status, body = svc.request("GET", f"/search/{sid}/download", token=token, headers={"If-None-Match": etag})
        self.assertEqual((status, body), (304, b""))
        # Another process serves the same bytes: the archive was kept, not made again (it names
        # the moment it was made).
        svc.stop()
        again = self.start_service(database)
        status, second = again.request("GET", f"/search/{sid}/download", token=token)
        self.assertEqual((status, again.last_headers["etag"]), (200, etag))
        self.assertEqual(second, first)
        # It is sent from a file of the state folder that only the service's user may read, named
        # by numbers, and deleted with its search.
        folder = pathlib.Path(again.state_dir) / "archives" / str(sid)
        files = list(folder.iterdir())
        self.assertEqual([f.read_bytes() for f in files], [first])
        self.assertRegex(files[0].name, r"^0-0-[0-9a-f]+\.zip$")
        self.assertEqual([stat.S_IMODE(p.stat().st_mode) for p in (folder.parent, folder, files[0])], [0o700, 0o700, 0o600])
        self.assertEqual(again.request("DELETE", f"/search/{sid}", token=token)[0], 200)
        self.assertFalse(folder.exists())
        self.assertEqual(again.request("GET", f"/search/{sid}/download", token=token)[0], 404)

    def test_clients_leaving_mid_download_leave_the_service_up(self):
        svc = self.start_service(openalex="delay500many", arxiv="empty")
        token, sid = self.run_search(svc, num_results=500)
        path = f"/search/{sid}/download"
        status, whole = svc.request("GET", path, token=token)  # made and kept as a file
        self.assertEqual(status, 200)
        self.assertGreater(len(whole), 32 * 1024, "too small an archive to be cut off on its way")
        request = f"GET /api/v1{path} HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer {token}\r\n\r\n"
        for _ in range(10):
            # Reads the first bytes of the archive, then resets the connection while the rest goes.
            conn = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            conn.connect(("127.0.0.1", svc.port))
            conn.sendall(request.encode())
            self.assertTrue(conn.recv(1))
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
        self.assertEqual(svc.request("GET", path, token=token)[0], 200, "the service stopped answering")
        self.assertIsNone(svc.proc.poll(), "the service ended")

    @unittest.skipUnless(BACKEND == "postgres", "several processes share a database on PostgreSQL only")
    def test_pacing_holds_across_processes(self):
        database = fresh_database(self.tmp.name)
        extra = ["--arxiv-interval", "600"]
        services = [self.start_service(database, openalex="empty", extra=extra) for _ in range(2)]
        tokens = [svc.register()[0] for svc in services]
        before = len(self.replay.requests)
        ids = [(svc, token, svc.create_search(token, query=f"graphene sensors {i}")["id"])
               for i in range(3) for svc, token in zip(services, tokens)]
        for svc, token, sid in ids:
            self.assertEqual(svc.wait_for_end(token, sid, timeout=60)["status"], "completed")
        times = sorted(r["time"] for r in self.replay.requests[before:] if r["source"] == "arxiv")
        self.assertEqual(len(times), 6)
        gaps = [b - a for a, b in zip(times, times[1:])]
        self.assertGreaterEqual(min(gaps), 0.55, gaps)
        # Both processes worked on the searches, so the spacing held between them.
        for svc in services:
            self.assertRegex(svc.read_log(), r"search \d+ completed")


if __name__ == "__main__":
    unittest.main()
