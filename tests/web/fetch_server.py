#!/usr/bin/env python3
"""The peer of fetch_test: answers, a redirect, a redirect to another scheme, a chunked body of
2 MiB, headers that come late, a body that trickles, a picture, an HTML page and a picture that
claims to be huge. Runs fetch_test.js under node against itself; its exit code is the test's, and
the warnings the refused pictures must log are looked for in its output.

usage: fetch_server.py FETCH_TEST_JS"""
import http.server
import struct
import subprocess
import sys
import threading
import time
import zlib


def png(width, height, rgba):
    """A PNG of 8-bit RGBA rows; the header may claim another size than the pixels have."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + rgba[i:i + 8] for i in range(0, len(rgba), 8))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


PICTURE = png(2, 1, bytes([10, 20, 30, 40, 50, 60, 70, 80]))
HUGE = png(100000, 100000, bytes([10, 20, 30, 40, 50, 60, 70, 80]))
HTML = b"<!doctype html><html><body>not a picture</body></html>"
# What the refused pictures must log (the game's own words).
WARNINGS = ["/page.html: not used as an image: not an image",
            "/huge.png: not used as an image: 100000x100000 pixels is larger than 4096x4096"]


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
            if self.path in ("/picture.png", "/huge.png", "/page.html"):
                return self.plain(200, {"/picture.png": PICTURE, "/huge.png": HUGE, "/page.html": HTML}[self.path])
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
run = subprocess.run(["node", sys.argv[1], "http://127.0.0.1:%d" % server.server_address[1]], timeout=60,
                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
server.shutdown()
print(run.stdout, end="")
missing = [w for w in WARNINGS if w not in run.stdout]
for w in missing:
    print("FAIL: no warning \"...%s\"" % w)
sys.exit(run.returncode or (1 if missing else 0))
