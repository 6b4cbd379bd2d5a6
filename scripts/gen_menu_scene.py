#!/usr/bin/env python3
"""Writes assets/scenes/MainMenu.scene.json.

The menu is laid out here, in code: its panels repeat the same button rows with other commands,
and its store links come from assets/project.json. Edit this file and run it again
(python3 scripts/gen_menu_scene.py) rather than editing the JSON by hand.
With --check it writes nothing and fails when the written file differs from what it would write.

Positions are in reference pixels of a 1920 x 1080 screen, relative to the parent's centre (x to
the right, y up), so a renderer can lay the menu out as a person sees it.
"""
import json
import os
import re
from urllib.parse import quote

from scenegen import ROOT, Output, backdrop

MM = "/MenuManager:MainMenu_Manager"
MB = "/MenuManager:MainMenuButton"

PANEL_COLOR = [0.05, 0.07, 0.12, 0.92]
BUTTON_COLOR = [0.95, 0.55, 0.1, 1]
ICON_COLOR = [0.2, 0.45, 0.85, 1]
MARK_COLOR = [0.3, 0.9, 0.3, 1]


def project():
    # The settings file allows // comments, as every asset does.
    with open(os.path.join(ROOT, "project.json")) as f:
        text = re.sub(r"^\s*//.*$", "", f.read(), flags=re.M)
    settings = json.loads(text)
    store = settings.get("store", "https://play.google.com").rstrip("/")
    return {
        "store": store,
        "store_page": store + "/store/apps/details?id=" + quote(settings.get("identifier", "org.gigastomp.game"), safe="+"),
        "developer_page": store + "/store/apps/developer?id=" + quote(settings.get("developer", "Gigastomp+Games"), safe="+"),
    }


def obj(name, active=None, pos=None, scale=None, comps=None, children=None):
    o = {"name": name}
    if active is not None:
        o["active"] = active
    if pos:
        o["position"] = [pos[0], pos[1], 0]
    if scale:
        o["scale"] = scale
    if comps:
        o["components"] = comps
    if children:
        o["children"] = children
    return o


def image(color, fill=1.0):
    return {"type": "Image", "color": color, "fillAmount": fill}


def text(t):
    return {"type": "Text", "text": t}


def op(name, arg=None, target=MM):
    d = {"target": target, "op": name}
    if arg is not None:
        d["arg"] = arg
    return d


def button(name, label, pos, *binds, color=BUTTON_COLOR, active=None):
    return obj(name, active=active, pos=pos,
               comps=[image(color), {"type": "Button", "onClick": [dict(b) for b in binds]}],
               children=[obj("Label", comps=[text(label)])])


def label(name, t, pos):
    return obj(name, pos=pos, comps=[text(t)])


def panel(name, kids, active=False, comps=()):
    return obj(name, active=active, comps=[image(PANEL_COLOR), *comps], children=kids)


def yes_no(yes, no, yes_label="Yes", no_label="No"):
    return [button("YesButton", yes_label, (-180, -220), yes), button("NoButton", no_label, (180, -220), no)]


def main_panel():
    commands = [("PlayButton", "Play", "play"), ("SettingButton", "Settings", "setting"),
                ("RateButton", "Rate us", "rate"), ("MoreButton", "More games", "more"),
                ("PolicyButton", "Privacy policy", "policy"), ("ExitButton", "Exit", "exit")]
    buttons = [button(n, t, (0, 220 - 110 * i), op("MainMenu", c)) for i, (n, t, c) in enumerate(commands)]
    icons = [("MoreGamesIcon", "More", "OnClickMoreGames"), ("PolicyIcon", "Policy", "OnClickPrivcyPolicy"),
             ("FacebookIcon", "Follow", "OnclickFacebook"), ("FreeCashIcon", "Free cash", "OnClickbtnFreeCash"),
             ("RateIcon", "Rate", "OnClickRateus"), ("QuitIcon", "Quit", "OnClickExit")]
    icon_row = obj("Icons", pos=(0, -470), children=[
        button(n, t, (-500 + 200 * i, 0), op(o, target=MB), color=ICON_COLOR) for i, (n, t, o) in enumerate(icons)])
    return obj("MainMenuPanel", children=[label("Title", "GIGASTOMP", (0, 400)), *buttons, icon_row])


def chest():
    # Beside the main panel rather than in it: the chest's countdown starts once, when it wakes, and
    # would end for good the first time a panel command hid the main panel.
    base = "/Canvas/Chest"
    return obj("Chest", pos=(640, 0), comps=[
        image([0.45, 0.3, 0.15, 1]),
        {"type": "ChestByTime", "rewardCash": 500, "timeInHours": 4,
         "lockedObject": base + "/Locked", "unlockedObject": base + "/Unlocked",
         "cashDisplayerText": base + "/Unlocked/Amount:Text", "recievedCash": base + "/Unlocked/Line:Text",
         "hours": base + "/Locked/Hours:Text", "min": base + "/Locked/Minutes:Text",
         "sec": base + "/Locked/Seconds:Text", "chestInfo": base + "/Info:Text"}],
        children=[
            obj("Locked", children=[label("Hours", "0", (-60, 0)), label("Minutes", "0", (0, 0)),
                                    label("Seconds", "0", (60, 0))]),
            obj("Unlocked", active=False, children=[
                label("Amount", "", (0, 60)), label("Line", "", (0, 0)),
                button("Claim", "Claim", (0, -80), op("GetReward", target=base + ":ChestByTime"))]),
            label("Info", "", (0, -160))])


def setting_panel():
    qualities = [("Low", 1), ("Medium", 2), ("High", 3)]
    quality = obj("Quality", pos=(0, -60), children=[
        obj(f"{name}Button", pos=(-300 + 300 * i, 0),
            comps=[image(BUTTON_COLOR), {"type": "Button", "onClick": [op("SetGameQulity", n)]}],
            children=[obj("Label", comps=[text(name)]),
                      obj("Mark", active=False, pos=(0, -70), comps=[image(MARK_COLOR)])])
        for i, (name, n) in enumerate(qualities)])
    return panel("SettingPanel", [
        label("Title", "Settings", (0, 400)),
        obj("Sound", pos=(0, 200), children=[
            label("Label", "Sound", (-300, 0)),
            button("SoundOnButton", "Off", (200, 0), op("MainMenu", "soundon"), active=False),
            button("SoundOffButton", "On", (200, 0), op("MainMenu", "soundoff"))]),
        obj("Music", pos=(0, 80), children=[
            label("Label", "Music", (-300, 0)),
            button("MusicOnButton", "Off", (200, 0), op("MainMenu", "musicon"), active=False),
            button("MusicOffButton", "On", (200, 0), op("MainMenu", "musicoff"))]),
        quality,
        button("OkButton", "OK", (0, -300), op("MainMenu", "ok"))])


def popup(name, behaviour, title, descriptions, yes_label="Yes", no_label="No", extra=(), comps=()):
    path = "/Canvas/Popups/" + name
    target = path + ":" + behaviour
    return panel(name, [
        label("Title", title, (0, 300)),
        label("Description", descriptions[0], (0, 120)),
        *extra,
        *yes_no(op("btnYes", target=target), op("btnNo", target=target), yes_label, no_label)],
        comps=[{"type": behaviour, "descritions": descriptions, "showRandomDescriptions": True,
                "descriptionText": path + "/Description:Text"}, *comps])


# Tile, title and package of the promoted games of the exit popup.
PROMOTED = [("Game1", "Tiny Tanks", "org.gigastomp.tinytanks"), ("Game2", "Tower Toppler", "org.gigastomp.toppler"),
            ("Game3", "Kaiju Kart", "org.gigastomp.kart")]


def popups(links):
    tiles = obj("Games", pos=(0, -40), children=[
        button(tile, name, (0, 0), op("OpenLink", links["store"] + "/store/apps/details?id=" + package,
                                   target="/Canvas/Popups/ExitPopup:QuitGame_Manager"),
               color=ICON_COLOR, active=False) for tile, name, package in PROMOTED])
    games = ["/Canvas/Popups/ExitPopup/Games/" + tile for tile, _, _ in PROMOTED]
    fc = "/Canvas/Popups/FreeCashPopup"
    close = op("btnClosePopup", target=fc + ":FreeCash")
    return obj("Popups", children=[
        popup("MoreGamesPopup", "_MoreGames", "More games", [
            "Smashed enough bases? There is more to stomp.", "More monsters are waiting for you.",
            "Try our other games, free to play."]),
        popup("PrivacyPolicyPopup", "PrivacyPolicy", "Privacy policy", [
            "Read how we use your data.", "Your privacy matters to us: read our policy."],
            yes_label="Read", no_label="Close"),
        popup("ExitPopup", "popupExit", "Leaving already?", [
            "The bases will rebuild while you are away!", "One more stomp before you go?",
            "Are you sure you want to quit?"],
            extra=[tiles], comps=[{"type": "QuitGame_Manager", "Games": games}]),
        panel("FreeCashPopup", [
            label("Title", "Free cash", (0, 300)),
            obj("Offer", children=[label("Text", "Watch a video for 200 cash?", (0, 100)),
                                   button("WatchButton", "Watch", (-180, -220), op("btnViewAdd", target=fc + ":FreeCash")),
                                   button("CloseButton", "Close", (180, -220), close)]),
            obj("NotAvailable", active=False, children=[label("Text", "No video available now. Try later.", (0, 100)),
                                                        button("CloseButton", "Close", (0, -220), close)]),
            obj("Get", active=False, children=[label("Text", "You got", (0, 160)), label("Cash", "0", (0, 80)),
                                               button("CloseButton", "Close", (0, -220), close)])],
            comps=[{"type": "FreeCash", "reward": 200, "popupGetReward": fc + "/Get",
                    "popupRewardNotAvailble": fc + "/NotAvailable", "popupViewAddsConfirmation": fc + "/Offer",
                    "cash": fc + "/Get/Cash:Text"}]),
    ])


def panels(links):
    return [
        panel("ExitPanel", [label("Title", "Exit the game?", (0, 200)),
                            *yes_no(op("MainMenu", "exityes"), op("MainMenu", "exitno"))]),
        panel("RateUsPanel", [label("Title", "Enjoying the stomping? Rate us!", (0, 200)),
                              *yes_no(op("MainMenu", "yes"), op("MainMenu", "no"), "Rate", "Later")]),
        panel("MoreGamePanel", [label("Title", "See more games from us?", (0, 200)),
                                *yes_no(op("MainMenu", "moreyes"), op("MainMenu", "moreno"))]),
        panel("PolicyPanel", [label("Title", "Read our privacy policy?", (0, 200)),
                              *yes_no(op("MainMenu", "policyyes"), op("MainMenu", "policyno"))]),
        panel("LoadingPanel", [label("Title", "Loading...", (0, 100)),
                               obj("Bar", pos=(0, -60), scale=[8, 0.4, 1], comps=[image([0.2, 0.8, 0.3, 1], 0)]),
                               label("Counter", "0 %", (0, -140))],
              comps=[{"type": "Loading", "loadingBar": "/Canvas/LoadingPanel/Bar:Image",
                      "LoadingCounter": "/Canvas/LoadingPanel/Counter:Text"}]),
        # Greets the player once per run, over the menu; the back key closes it too.
        panel("WelcomePanel", [
            label("Title", "GIGASTOMP", (0, 300)),
            label("Text", "Smash the three enemy bases, then heal the land.", (0, 160)),
            button("PlayButton", "Play", (0, 0), op("btnPlayClick", target="/Canvas/WelcomePanel:LoadingGame_Manager")),
            button("RateLink", "Rate us", (-300, -200),
                   op("OpenLink", links["store_page"], target="/Canvas/WelcomePanel:LoadingGame_Manager"), color=ICON_COLOR),
            button("MoreLink", "More games", (0, -200),
                   op("OpenLink", links["developer_page"], target="/Canvas/WelcomePanel:LoadingGame_Manager"),
                   color=ICON_COLOR),
            obj("QuitButton", pos=(300, -200),
                comps=[image(ICON_COLOR), {"type": "quitButton"},
                       {"type": "Button", "onClick": [op("quit", target="/Canvas/WelcomePanel/QuitButton:quitButton")]}],
                children=[obj("Label", comps=[text("Quit")])])],
            active=True, comps=[{"type": "LoadingGame_Manager"}]),
    ]


def rating_popup():
    # Top level, as it moves to the objects that outlive the menu when the menu first loads.
    rp = "/RateUsPopup:RateUS_Popup"
    stars = obj("Stars", pos=(0, 40), children=[
        button(f"Star{n}", str(n), (-320 + 160 * (n - 1), 0), op("RateUs", n, target=rp), color=[1, 0.85, 0.2, 1])
        for n in range(1, 6)])
    return obj("RateUsPopup", comps=[{"type": "RateUS_Popup", "displayPopupAfter": 3, "popUp": "/RateUsPopup/Popup",
                                      "allowedStars": 5}],
               children=[panel("Popup", [label("Title", "How do you like the game?", (0, 300)), stars,
                                         *yes_no(op("btnRateClick", target=rp), op("btnNoClick", target=rp),
                                                 "Rate now", "No thanks")])])


def scene():
    links = project()
    return {"objects": [
        obj("MenuManager", comps=[
            {"type": "MainMenu_Manager",
             "MainMenuPanel": "/Canvas/MainMenuPanel", "ExitPanel": "/Canvas/ExitPanel",
             "SettingPanel": "/Canvas/SettingPanel", "RateUsPanel": "/Canvas/RateUsPanel",
             "MoreGamePanel": "/Canvas/MoreGamePanel", "PolicyPanel": "/Canvas/PolicyPanel",
             "LoadingPanel": "/Canvas/LoadingPanel",
             "selected": [f"/Canvas/SettingPanel/Quality/{q}Button/Mark" for q in ("Low", "Medium", "High")],
             "SoundOnButton": "/Canvas/SettingPanel/Sound/SoundOnButton",
             "SoundOffButton": "/Canvas/SettingPanel/Sound/SoundOffButton",
             "SoundAudio": "/Audio/ButtonSound:AudioSource",
             "MusicOnButton": "/Canvas/SettingPanel/Music/MusicOnButton",
             "MusicOffButton": "/Canvas/SettingPanel/Music/MusicOffButton",
             "MusicAudio": "/Audio/Music:AudioSource"},
            # The social-page popup comes with its own behaviour later; its button logs that it is missing.
            {"type": "MainMenuButton", "popupMoreGame": "/Canvas/Popups/MoreGamesPopup",
             "popupPrivcyPolicy": "/Canvas/Popups/PrivacyPolicyPopup",
             "popupFreeCash": "/Canvas/Popups/FreeCashPopup", "popupExit": "/Canvas/Popups/ExitPopup"}]),
        obj("Audio", children=[
            obj("Music", comps=[{"type": "AudioSource", "clip": "menu_music", "loop": True, "playOnAwake": True}]),
            obj("ButtonSound", comps=[{"type": "AudioSource", "clip": "click"}])]),
        obj("Canvas", children=[
            obj("Background", comps=[image([0.1, 0.16, 0.1, 1])]),
            main_panel(),
            chest(),
            setting_panel(),
            popups(links),
            # Last, so that the welcome panel lies over everything while it shows.
            *panels(links),
        ]),
        rating_popup(),
        backdrop(),
    ]}


def main():
    out = Output(__file__)
    out.write("scenes/MainMenu.scene.json",
              "The main menu: its panels, settings, popups, the reward chest, free cash and the rating popup.",
              scene())
    out.finish()


if __name__ == "__main__":
    main()
