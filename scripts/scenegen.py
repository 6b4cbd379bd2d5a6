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


def backdrop():
    """A still scene behind the menus: a camera looking over a patch of ground at a few buildings
    with the monster among them. Renderers only: nothing here collides or moves."""
    def thing(name, mesh, pos, scale=None, color=None, rot=None):
        o = {"name": name, "position": pos}
        if rot:
            o["rotation"] = rot
        if scale:
            o["scale"] = scale
        r = {"type": "Renderer", "mesh": mesh}
        if color:
            r["color"] = color
        o["components"] = [r]
        return o
    building = [0.6, 0.55, 0.5, 1]
    return {"name": "Backdrop", "children": [
        {"name": "Camera", "position": [-6, 7, -16], "rotation": [14, 18, 0],
         "components": [{"type": "Camera", "fieldOfView": 55}]},
        thing("Ground", "plane", [0, -0.5, 40], [300, 1, 300], [0.35, 0.45, 0.3, 1]),
        thing("Hills", "hills", [0, 0, 140], [300, 30, 20]),
        thing("Building1", "building", [-10, 5, 14], [6, 10, 6], building),
        thing("Building2", "building", [9, 7, 20], [7, 14, 7], building),
        thing("Building3", "building", [18, 4, 8], [6, 8, 6], building),
        thing("Building4", "building", [-2, 3.5, 30], [9, 7, 8], building),
        thing("Tree1", "tree", [-16, 0, 8], color=[0.2, 0.6, 0.2, 1]),
        thing("Tree2", "tree", [3, 0, 6], color=[0.2, 0.6, 0.2, 1]),
        thing("Monster", "monster", [0, 0, 10], rot=[0, 200, 0], color=[0.3, 0.5, 0.3, 1]),
    ]}
