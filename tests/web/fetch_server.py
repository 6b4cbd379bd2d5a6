#!/usr/bin/env python3
"""The peer of fetch_test: answers, a redirect, a redirect to another scheme, a chunked body of
2 MiB, headers that come late, a body that trickles. Runs fetch_test.js under node against itself; its exit code is the test's.

usage: fetch_server.py FETCH_TEST_JS"""
import http.server
import subprocess
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def plain(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        try:
            if self.path == "/ok":
                return self.plain(200, b"hello")
            if self.path == "/redirect":
                self.send_response(302)
                self.send_header("Location", "/ok")
                self.send_header("Content-Length", "0")
                return self.end_headers()
            if self.path == "/redirect-away":
                self.send_response(302)
                self.send_header("Location", "ftp://127.0.0.1/x")
                self.send_header("Content-Length", "4")
                self.end_headers()
                return self.wfile.write(b"body")
            if self.path == "/big":
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                chunk = b"x" * 65536
                for _ in range(32):
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                return self.wfile.write(b"0\r\n\r\n")
            if self.path == "/slow-headers":
                time.sleep(6)
                return self.plain(200, b"late")
            if self.path == "/slow-body":
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for _ in range(16):
                    self.wfile.write(b"1\r\nx\r\n")
                    self.wfile.flush()
                    time.sleep(0.5)
                return self.wfile.write(b"0\r\n\r\n")
            return self.plain(404, b"not here")
        except (BrokenPipeError, ConnectionResetError):
            pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
server.handle_error = lambda *args: None  # a transfer the client gave up on mid-answer
threading.Thread(target=server.serve_forever, daemon=True).start()
code = subprocess.call(["node", sys.argv[1], "http://127.0.0.1:%d" % server.server_address[1]], timeout=60)
server.shutdown()
sys.exit(code)
