"""What the scene generators share: writing a generated file under assets/, or, with --check,
writing nothing and failing when a file differs from what would be written."""
import json
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")


class Output:
    def __init__(self, script):
        self.script = os.path.basename(script)
        args = sys.argv[1:]
        if [a for a in args if a != "--check"]:
            sys.exit("usage: " + self.script + " [--check]")
        self.check = "--check" in args
        self.stale = []

    def write(self, rel, comment, data):
        text = ("// " + comment + "\n// Written by scripts/" + self.script + ": edit that and run it again.\n"
                + json.dumps(data, indent=1) + "\n")
        path = os.path.join(ROOT, rel)
        if self.check:
            try:
                with open(path) as f:
                    same = f.read() == text
            except OSError:
                same = False
            if not same:
                self.stale.append(rel)
            return
        with open(path, "w") as f:
            f.write(text)

    def finish(self):
        if self.stale:
            sys.exit("out of date with scripts/" + self.script + " (run it to write them again): " + ", ".join(self.stale))
