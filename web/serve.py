#!/usr/bin/env python3
"""A static file server for the browser build on loopback, as any plain static host serves it (no
special headers), with one addition for `make play-web`: /config/... is passed on to the
configuration service (--config URL), so the page asks its own origin, and the service's password
is put into the request here, from $GIGASTOMP_CONFIG_PASSWORD, so it never reaches the page.

usage: serve.py DIR [--port N] [--config URL]
Prints "serve: listening on http://127.0.0.1:PORT/" once it listens; stops on SIGTERM or SIGINT.
"""
import argparse
import functools
import http.server
import os
import signal
import sys
import urllib.error
import urllib.parse
import urllib.request


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
                             ".js": "text/javascript", ".data": "application/octet-stream"})
    config = None

    def log_message(self, fmt, *args):
        if os.environ.get("SERVE_QUIET") != "1":
            super().log_message(fmt, *args)

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def do_GET(self):
        if self.config and self.path.startswith("/config/"):
            return self.proxy()
        return super().do_GET()

    def proxy(self):
        rest = self.path[len("/config/"):]
        path, _, query = rest.partition("?")
        fields = urllib.parse.parse_qsl(query, keep_blank_values=True)
        secret = os.environ.get("GIGASTOMP_CONFIG_PASSWORD", "")
        fields = [(k, secret if k == "pass" else v) for k, v in fields]
        url = self.config.rstrip("/") + "/" + path + ("?" + urllib.parse.urlencode(fields) if fields else "")
        try:
            with urllib.request.urlopen(url, timeout=10) as r:
                status, body, kind = r.status, r.read(), r.headers.get("Content-Type", "text/plain")
        except urllib.error.HTTPError as e:
            status, body, kind = e.code, e.read(), e.headers.get("Content-Type", "text/plain")
        except OSError as e:
            status, body, kind = 502, ("configuration service unreachable: %s" % e).encode(), "text/plain"
        # Addresses of the service in its answer (the cross-promotion's pictures) go through here
        # too: the page may fetch only its own origin's files without the service's CORS headers.
        own = "http://%s:%d/config/" % self.server.server_address[:2]
        body = body.replace(self.config.rstrip("/").encode() + b"/", own.encode())
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--config", default="")
    a = ap.parse_args()
    Handler.config = a.config or None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", a.port), functools.partial(Handler, directory=a.dir))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("serve: listening on http://127.0.0.1:%d/" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except (KeyboardInterrupt, SystemExit):
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
