#!/usr/bin/env python3
"""Writes assets/scenes/Splash.scene.json, the scene the game opens first.

It holds the ad service, which survives every later scene load, and its consent popup: a canvas
with the question and two buttons bound to AcceptConsent and RejectConsent. Beside it, two more
objects that survive every load: "MoreGame" (the remote-configuration connector and the
cross-promotion images) and "UpDateGame" (the update prompt, with its own canvas so that the popup
shows over whatever scene is open). The ids are the
simulated networks' test units. Edit this file and run it again (python3 scripts/gen_first_scene.py)
rather than editing the JSON by hand. With --check it writes nothing and fails when the written
file differs from what it would write.
"""
from scenegen import Output, backdrop, canvas as canvas_root, label, obj, rect, shortcut, stretch

ADS = "/AddsManager:AddsManager"


def image(color, raycast=True):
    d = {"type": "Image", "color": color}
    if not raycast:
        d["raycastTarget"] = False
    return d


def text(t, size=28, bold=False):
    return label(t, size, bold=bold)


WINDOW = [0.08, 0.1, 0.18, 0.97]


def window_popup(name, heading, message, buttons):
    """A window in the middle over a dimmer that takes every press meant for what lies below."""
    return obj(name, active=False, comps=[image([0, 0, 0, 0.75])], children=[
        obj("Window", comps=[rect(size=(760, 440)), image(WINDOW, raycast=False)]),
        obj("Title", comps=[rect(pos=(0, 150), size=(700, 70)), text(heading, 44, bold=True)]),
        obj("Message", comps=[rect(pos=(0, 40), size=(660, 130)), text(message, 26)]),
        *buttons])


def popup_button(name, t, x, color, binding, key=None, width=300):
    comps = [rect(pos=(x, -140), size=(width, 70)), image(color), binding]
    if key:
        comps.append(shortcut(key))
    return obj(name, comps=comps, children=[obj("Label", comps=[stretch(4), text(t, 26, bold=True)])])


def button(op, target=ADS):
    return {"type": "Button", "onClick": [{"target": target, "op": op}]}


UPDATE = "/UpDateGame:UpDateGame"


def more_game():
    # The connector's address, spreadsheet and worksheet come from assets/project.json (or
    # --config-url) and its password from the environment or the data dir: no secret in a scene.
    return obj("MoreGame", comps=[
        {"type": "DataConnector", "maxWaitTime": 10, "statisticsWorksheetName": "Statistics", "debugMode": False},
        {"type": "MoreGame", "moreGameLoadingTime": 8},
    ])


def update_game():
    # Hidden in the file: shown at start only when the stored newest version differs from the build's.
    return obj("UpDateGame", comps=[{"type": "UpDateGame", "upgradePopUp": "/UpDateGame/Canvas/UpdatePopup",
                                     "restrictUpdate": False}], children=[
        # Over every other canvas: the prompt may show over the menu.
        obj("Canvas", comps=[canvas_root(sorting=20)], children=[
            window_popup("UpdatePopup", "Update available", "A new version of Gigastomp is available.", [
                popup_button("btnUpdate", "Update", -170, [0.2, 0.6, 0.3, 1], button("btnUpdate", UPDATE)),
                popup_button("btnCancel", "Later", 170, [0.5, 0.5, 0.5, 1], button("btnCancel", UPDATE), key="Escape")]),
        ]),
    ])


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
    return obj("Canvas", comps=[canvas_root()], children=[
        window_popup("ConsentPopup", "Your privacy", "May we show you ads picked for your interests? You can still play "
                     "either way; without your yes the ads are not personalised.", [
                         popup_button("AcceptButton", "Yes, personalise", -170, [0.2, 0.6, 0.3, 1], button("AcceptConsent")),
                         popup_button("RejectButton", "No, thanks", 170, [0.5, 0.5, 0.5, 1], button("RejectConsent"))]),
    ])


def sound_pool():
    # Starts the app's native sound-pool plugin once, as the app starts.
    return obj("SoundPool", comps=[{"type": "SoundPoolInit"}])


def scene():
    return {"objects": [obj("AddsManager", comps=[adds_manager()]), canvas(), more_game(), update_game(), backdrop(),
                        sound_pool()]}


if __name__ == "__main__":
    out = Output(__file__)
    out.write("scenes/Splash.scene.json",
          "The first scene: the ad service and its consent popup, the remote configuration with "
          "the cross-promotion images, and the update prompt; all three survive every load.", scene())
    out.finish()
