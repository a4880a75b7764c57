"""HTTP as clients and proxies expect it: HEAD without a body, answers to malformed paths,
half-sent requests that cannot hold the service, a clean stop with kept-alive clients."""
import http.client
import socket
import time
import unittest

from harness import ServiceTest


class ProtocolTests(ServiceTest):
    def test_head_has_no_body_and_keeps_the_connection_usable(self):
        svc = self.start_service()
        conn = http.client.HTTPConnection("127.0.0.1", svc.port, timeout=10)
        cases = [("/api/v1/plans", 200), ("/api/v1/sources", 200), ("/api/v1/nowhere", 404), ("/api/v1/user/profile", 401)]
        for path, status in cases:
            with self.subTest(path=path):
                conn.request("HEAD", path)
                head = conn.getresponse()
                self.assertEqual((head.status, head.read()), (status, b""))
                self.assertGreater(int(head.getheader("Content-Length")), 0)
                # The next answer on the same connection starts where it should.
                conn.request("GET", path)
                got = conn.getresponse()
                body = got.read()
                self.assertEqual((got.status, len(body)), (status, int(head.getheader("Content-Length"))))
        conn.close()

    def test_malformed_escapes_in_the_path_are_answered(self):
        svc = self.start_service()
        paths = ["/api/v1/search/%zz/status", "/api/v1/%FF", "/api/v1/plans%", "/api/v1/%C0%AF", "/api/v1/plans%2"]
        conn = http.client.HTTPConnection("127.0.0.1", svc.port, timeout=10)
        for path in paths:
            with self.subTest(path=path):
                conn.request("GET", path)
                answer = conn.getresponse()
                self.assertEqual(answer.status, 400)
                answer.read()
        conn.request("GET", "/api/v1/plans")  # still the same connection
        self.assertEqual(conn.getresponse().status, 200)
        conn.close()
        log = svc.read_log()
        for path in paths:
            self.assertIn(f"GET {path} 400", log)

    def test_half_sent_requests_do_not_hold_the_service_for_long(self):
        # More half-sent requests than the service takes connections; new clients wait at most
        # the read time-out (10 s by default), not the 30 s a request's body may need elsewhere.
        svc = self.start_service(extra=["--max-connections", "16"])
        held = []
        try:
            for _ in range(24):
                s = socket.create_connection(("127.0.0.1", svc.port))
                s.sendall(b"GET /api/v1/plans HTTP/1.1\r\nHost: x\r\n")
                held.append(s)
            started = time.time()
            status, _ = svc.request("GET", "/plans")
            self.assertEqual(status, 200)
            self.assertLess(time.time() - started, 20)
        finally:
            for s in held:
                s.close()

    def test_stops_cleanly_with_kept_alive_clients(self):
        svc = self.start_service()
        conns = []
        for _ in range(3):
            conn = http.client.HTTPConnection("127.0.0.1", svc.port, timeout=10)
            conn.request("GET", "/api/v1/plans")
            self.assertEqual(conn.getresponse().status, 200)
            conns.append(conn)
        self.assertEqual(svc.stop(), 0, svc.read_log())
        self.assertIn("stopped", svc.read_log())
        for conn in conns:
            conn.close()


if __name__ == "__main__":
    unittest.main()
