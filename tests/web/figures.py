#!/usr/bin/env python3
"""The browser build's figures, measured (no pass or fail): the bytes a first visit downloads,
compressed as a static host serves them (gzip -9); the time from opening the page to its first
drawn frame on loopback; the frame time of the full level in headless Chromium with SwiftShader
at 1280x720; the bot's mission under node against the native build.

usage: figures.py SITE_DIR NATIVE_EXE ASSETS
"""
import gzip
import os
import re
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test  # noqa: E402
import cdp  # noqa: E402

site, native, assets = sys.argv[1], sys.argv[2], sys.argv[3]
files = ["index.html", "manifest.webmanifest", "sw.js", "icon-192.png", "icon-512.png", "gigastomp.js",
         "gigastomp.wasm", "gigastomp.data"]
raw = sum(os.path.getsize(os.path.join(site, f)) for f in files)
packed = sum(len(gzip.compress(open(os.path.join(site, f), "rb").read(), 9)) for f in files)
print("first visit: %.2f MB compressed (%.2f MB as files)" % (packed / 1e6, raw / 1e6))

browser_test.SITE = os.path.abspath(site)
with browser_test.Site() as s:
    b = cdp.Browser(width=1280, height=720, dpr=1, mobile=False)
    try:
        b.go(s.url)
        first = b.wait_for("window.gsTimes && gsTimes.firstFrame", 60, "the first frame")
        print("first frame: %.0f ms after the page opened (1280x720, loopback)" % first)
        # Through the menus by the same places as on the phone, in proportion.
        fx, fy = 1280 / 915, 720 / 412
        for x, y, wait in ((360, 286, 2), (457, 197, 1.5), (457, 122, 0)):
            b.pump(wait)
            b.tap(x * fx, y * fy)
        b.wait_console("Enable Player 1", 60)
        b.pump(1)
        gaps = b.eval("""new Promise(done => { const t = []; const step = (now) => { t.push(now);
            if (t.length < 301) requestAnimationFrame(step); else done(t.slice(1).map((v, i) => v - t[i])); };
            requestAnimationFrame(step); })""")
        gaps.sort()
        print("full level frame time (SwiftShader, 1280x720): mean %.1f ms, median %.1f ms, 95th %.1f ms over %d frames"
              % (statistics.mean(gaps), gaps[len(gaps) // 2], gaps[int(len(gaps) * 0.95)], len(gaps)))
    finally:
        b.close()


def wall(cmd):
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    return float(re.search(r"wall time: ([0-9.]+) s", out).group(1))


# Native and node runs take turns, so that a busy spell of the machine falls on both alike; the
# median says what a run usually takes, the best what the code can do.
RUNS = 10
n, node = [], []
with tempfile.TemporaryDirectory() as d:
    for i in range(RUNS):
        n.append(wall([native, "autoplay", "--seed", "1", "--data-dir", os.path.join(d, str(i)), "--assets", assets]))
        node.append(wall(["node", os.path.join(site, "gigastomp.js"), "autoplay", "--seed", "1"]))
print("autoplay mission (seed 1, %d runs each): native best %.3f s, median %.3f s; node best %.3f s, median %.3f s:"
      " %.1fx at best, %.1fx at the median" % (RUNS, min(n), statistics.median(n), min(node), statistics.median(node),
                                             min(node) / min(n), statistics.median(node) / statistics.median(n)))
