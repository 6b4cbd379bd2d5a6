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


def obj(name, tag=None, active=None, pos=None, rot=None, scale=None, comps=None, children=None):
    """One object of a scene file: only what differs from the loader's defaults is written."""
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if active is not None:
        o["active"] = active
    if pos:
        o["position"] = pos
    if rot:
        o["rotation"] = rot
    if scale:
        o["scale"] = scale
    if comps:
        o["components"] = comps
    if children:
        o["children"] = children
    return o


def backdrop(menu=False):
    """A still scene behind the menus: a camera looking over a patch of ground at a few buildings
    with the monster among them. Renderers only: nothing here collides. On the main menu the camera
    is the main one (drawn upright, 9:16, and letterboxed) and one finger on the screen turns the
    monster."""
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
    monster = thing("Monster", "monster", [0, 0, 10], rot=[0, 200, 0], color=[0.3, 0.5, 0.3, 1])
    if menu:
        # A degree a frame for a finger 500 pixels from the bottom-left corner.
        monster["components"].append({"type": "TouchRotate", "sensitivityY": 0.002})
    return {"name": "Backdrop", "children": [
        dict({"name": "Camera", "position": [-6, 7, -16], "rotation": [14, 18, 0],
              "components": [{"type": "Camera", "fieldOfView": 55}]}, **({"tag": "MainCamera"} if menu else {})),
        thing("Ground", "plane", [0, -0.5, 40], [300, 1, 300], [0.35, 0.45, 0.3, 1]),
        thing("Hills", "hills", [0, 0, 140], [300, 30, 20]),
        thing("Building1", "building", [-10, 5, 14], [6, 10, 6], building),
        thing("Building2", "building", [9, 7, 20], [7, 14, 7], building),
        thing("Building3", "building", [18, 4, 8], [6, 8, 6], building),
        thing("Building4", "building", [-2, 3.5, 30], [9, 7, 8], building),
        thing("Tree1", "tree", [-16, 0, 8], color=[0.2, 0.6, 0.2, 1]),
        thing("Tree2", "tree", [3, 0, 6], color=[0.2, 0.6, 0.2, 1]),
        monster,
    ]}


# UI layout: every canvas is laid out on a 1280 x 720 reference screen, x right and y up. The game
# is played in landscape, so the height is matched: a wider phone shows more room at the sides.
REFERENCE = [1280, 720]


def canvas(sorting=0, upright=None):
    """The component that makes an object the root of a screen UI: its reference rectangle kept
    whole on any screen shape, with a reference of its own on an upright screen when given."""
    c = {"type": "Canvas", "referenceResolution": REFERENCE, "matchWidthOrHeight": 1, "fitInside": True}
    if upright:
        c["uprightReferenceResolution"] = list(upright)
    if sorting:
        c["sortingOrder"] = sorting
    return c


def upright(offset=(0, 0), anchor=None, pivot=None, size=None):
    """Where a rectangle goes on an upright screen: moved by `offset`, other anchors, pivot or size."""
    d = {"type": "UprightPlacement", "offset": list(offset)}
    d["anchorMin"] = d["anchorMax"] = list(anchor or (0.5, 0.5))
    d["pivot"] = list(pivot or (0.5, 0.5))
    if size:
        d["sizeDelta"] = list(size)
    return d


def rect(anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), pivot=(0.5, 0.5), anchor_max=None):
    """A rectangle pinned at `anchor` of its parent (0..1), or stretched to `anchor_max`."""
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def stretch(inset=0):
    """Fills the parent, `inset` reference pixels in from each edge."""
    return rect((0, 0), (0, 0), (-2 * inset, -2 * inset), anchor_max=(1, 1))


def label(t, size=28, color=None, align=None, bold=False):
    d = {"type": "Text", "text": t, "fontSize": size}
    if color:
        d["color"] = color
    if align:
        d["alignment"] = align
    if bold:
        d["bold"] = True
    return d


def shortcut(key):
    return {"type": "KeyShortcut", "key": key}


def sound(clip, placed=False, near=None, on_show=False, loop=False, volume=None, music=False, pitch=None):
    """An audio source playing `clip` of assets/sounds.json. Placed ones are heard from where they
    stand in the level, at full strength within `near` metres; `on_show` plays it each time its
    object is shown; music follows the music setting rather than the sound one."""
    d = {"type": "AudioSource", "clip": clip}
    if placed:
        d["spatialBlend"] = 1
        if near:
            d["minDistance"] = near
    if on_show:
        d["playOnAwake"] = True
    if loop:
        d["loop"] = True
    if volume is not None:
        d["volume"] = volume
    if pitch is not None:
        d["pitch"] = pitch
    if music:
        d["group"] = "music"
    return d
