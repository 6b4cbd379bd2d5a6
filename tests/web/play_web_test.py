#!/usr/bin/env python3
"""make play-web's script: it prints the address; the page, the configuration service through the
page's own origin (the file server puts the password in) and the service's pictures are served
there; stopped with SIGTERM or SIGINT (as Ctrl+C sends it), both servers are gone.

usage: play_web_test.py BUILD_DIR SITE_DIR"""
import os
import re
import signal
import subprocess
import sys
import time
import urllib.request

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
build, site = sys.argv[1], sys.argv[2]


def answers(url):
    try:
        urllib.request.urlopen(url, timeout=2)
        return True
    except OSError:
        return False


for sig in (signal.SIGTERM, signal.SIGINT):
    p = subprocess.Popen([os.path.join(root, "scripts", "play-web"), build, site], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True,
                         preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    out, url, config = "", None, None
    end = time.time() + 20
    while time.time() < end and not url:
        line = p.stdout.readline()
        out += line
        m = re.match(r"scripts/play-web: the configuration service is at (http://\S+) ", line)
        config = m.group(1) if m else config
        m = re.match(r"scripts/play-web: open (http://[^/]+)/\?config-url=", line)
        url = m.group(1) if m else None
    assert url and config, "no address printed:\n" + out
    page = urllib.request.urlopen(url + "/").read().decode()
    assert "gigastomp.js" in page, page[:200]
    rows = urllib.request.urlopen(url + "/config/exec?ssid=gigastomp&sheet=Config&pass=wrong&action=GetData").read().decode()
    assert rows.startswith("["), "the service refused the page's request: " + rows[:200]
    assert config not in rows and url + "/config/images/" in rows, "the service's own address reaches the page: " + rows[:300]
    image = url + "/config/images/" + rows.split(url + "/config/images/")[1].split('"')[0].split(",")[0]
    assert urllib.request.urlopen(image).read()[:4] == b"\x89PNG", image
    p.send_signal(sig)
    p.wait(15)
    for u in (url, config):
        assert not answers(u + "/"), "after %s, %s still answers" % (sig.name, u)
print("play-web: served, passed the service on, and stopped both servers on SIGTERM and SIGINT")
