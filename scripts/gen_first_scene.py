#!/usr/bin/env python3
"""Writes assets/scenes/Splash.scene.json, the scene the game opens first.

It holds the ad service, which survives every later scene load, and its consent popup: a canvas
with the question and two buttons bound to AcceptConsent and RejectConsent. The ids are the
simulated networks' test units. Edit this file and run it again (python3 scripts/gen_first_scene.py)
rather than editing the JSON by hand. With --check it writes nothing and fails when the written
file differs from what it would write.
"""
import json
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
ADS = "/AddsManager:AddsManager"


def obj(name, active=None, comps=None, children=None):
    o = {"name": name}
    if active is not None:
        o["active"] = active
    if comps:
        o["components"] = comps
    if children:
        o["children"] = children
    return o


def image(color):
    return {"type": "Image", "color": color}


def text(t):
    return {"type": "Text", "text": t}


def button(op):
    return {"type": "Button", "onClick": [{"target": ADS, "op": op}]}


def adds_manager():
    return {
        "type": "AddsManager",
        "BannerID": "test-unit-banner-4417",
        "InterstitialID": "test-unit-interstitial-4418",
        "RewardedVideoID": "test-unit-rewarded-4419",
        "VidoraID": "3380571",
        "adsConcentPopup": "/Canvas/ConsentPopup",
        "nextSceneName": "MainMenu",
        "PrivacyPolicyLink": "https://gigastomp.example.org/privacy",
        "moreGamesLink": "https://gigastomp.example.org/games",
        "facebookLink": "gigastompgame",
    }


def canvas():
    # The popup is hidden in the file: the manager shows it on a first run only. It stays behind
    # with this scene when the next one opens.
    return obj("Canvas", children=[
        obj("ConsentPopup", active=False, comps=[image([0, 0, 0, 0.75])], children=[
            obj("Title", comps=[text("Your privacy")]),
            obj("Message", comps=[text("May we show you ads picked for your interests? You can still play "
                                        "either way; without your yes the ads are not personalised.")]),
            obj("AcceptButton", comps=[image([0.2, 0.6, 0.3, 1]), button("AcceptConsent")],
                children=[obj("Label", comps=[text("Yes, personalise")])]),
            obj("RejectButton", comps=[image([0.5, 0.5, 0.5, 1]), button("RejectConsent")],
                children=[obj("Label", comps=[text("No, thanks")])]),
        ]),
    ])


def scene():
    return {"objects": [obj("AddsManager", comps=[adds_manager()]), canvas()]}


CHECK = "--check" in sys.argv[1:]
STALE = []


def write(rel, comment, data):
    text_ = ("// " + comment + "\n// Written by scripts/gen_first_scene.py: edit that and run it again.\n"
             + json.dumps(data, indent=1) + "\n")
    path = os.path.join(ROOT, rel)
    if CHECK:
        try:
            with open(path) as f:
                same = f.read() == text_
        except OSError:
            same = False
        if not same:
            STALE.append(rel)
        return
    with open(path, "w") as f:
        f.write(text_)


if __name__ == "__main__":
    if [a for a in sys.argv[1:] if a != "--check"]:
        sys.exit("usage: gen_first_scene.py [--check]")
    write("scenes/Splash.scene.json",
          "The first scene: the ad service, which survives every load, and its consent popup.", scene())
    if STALE:
        sys.exit("out of date with scripts/gen_first_scene.py (run it to write them again): " + ", ".join(STALE))
