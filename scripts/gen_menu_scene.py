#!/usr/bin/env python3
"""Writes assets/scenes/MainMenu.scene.json.

The menu is laid out here, in code: its panels repeat the same button rows with other commands,
and its store links come from assets/project.json. Edit this file and run it again
(python3 scripts/gen_menu_scene.py) rather than editing the JSON by hand.
With --check it writes nothing and fails when the written file differs from what it would write.

Every canvas is laid out on the 1280 x 720 reference screen. Positions below are written on a
1920 x 1080 grid, relative to the parent's centre (x to the right, y up), and scaled to it; sizes are
in reference pixels. A phone held upright lays the menu out on a 400 x 711 reference of its own
(UPRIGHT), so that every button, at the size it has in landscape, stays a finger wide: an `up`
gives a rectangle its place there, in those reference pixels, and its size or scale when they
differ.
"""
import json
import os
import re
from urllib.parse import quote

from scenegen import (ROOT, Output, backdrop, canvas, obj as scene_obj, label as label_comp, rect, shortcut, sound, stretch,
                      upright)

MM = "/MenuManager:MainMenu_Manager"
MB = "/MenuManager:MainMenuButton"

# The welcome covers the menu it greets over: nothing of the menu shows through it.
WELCOME_COLOR = [0.05, 0.07, 0.11, 1]
PANEL_COLOR = [0.05, 0.07, 0.12, 0.92]
BUTTON_COLOR = [0.95, 0.55, 0.1, 1]
ICON_COLOR = [0.2, 0.45, 0.85, 1]
MARK_COLOR = [0.3, 0.9, 0.3, 1]
DIM_COLOR = [0, 0, 0, 0.6]
WINDOW_COLOR = [0.08, 0.1, 0.18, 0.97]


def project():
    # The settings file allows // comments, as every asset does.
    with open(os.path.join(ROOT, "project.json")) as f:
        text = re.sub(r"^\s*//.*$", "", f.read(), flags=re.M)
    settings = json.loads(text)
    store = settings.get("store", "https://play.google.com").rstrip("/")
    return {
        "store": store,
        # Encoded as the game encodes a query value (web::percent_encode): all but A-Z a-z 0-9 - . _ ~.
        "store_page": store + "/store/apps/details?id=" + quote(settings.get("identifier", "org.gigastomp.game"), safe=""),
        "developer_page": store + "/store/apps/developer?id=" + quote(settings.get("developer", "Gigastomp Games"), safe=""),
    }


GRID = 2 / 3  # the 1920 x 1080 grid of the positions on the 1280 x 720 reference screen
# A 9:16 phone's shape: 56 reference pixels, the smallest button's side, make 48 density-independent
# pixels at 720 x 1280 (2 pixels each) and at 1080 x 2340 (2.75 each).
UPRIGHT = (400, 711)


def up(pos, size=None, scale=None):
    """A place on the upright screen, in its reference pixels from the parent's centre."""
    return {"pos": pos, "size": size, "scale": scale}


def obj(name, active=None, pos=None, size=None, comps=None, children=None, upright_at=None):
    """An object of the menu; a place on the grid or a size gives it a rectangle."""
    comps = list(comps or [])
    if pos is not None or size is not None:
        x, y = pos or (0, 0)
        at = (round(x * GRID, 2), round(y * GRID, 2))
        comps.insert(0, rect(pos=at, size=size or (100, 100)))
        if upright_at:
            ux, uy = upright_at["pos"]
            placement = upright((round(ux - at[0], 2), round(uy - at[1], 2)), size=upright_at["size"])
            if upright_at["scale"]:
                placement["scale"] = upright_at["scale"]
            comps.insert(1, placement)
    return scene_obj(name, active=active, comps=comps, children=children)


def image(color, fill=1.0):
    return {"type": "Image", "color": color, "fillAmount": fill}


def text(t, size=28, bold=False):
    return label_comp(t, size, bold=bold)


def op(name, arg=None, target=MM):
    d = {"target": target, "op": name}
    if arg is not None:
        d["arg"] = arg
    return d


def caption_box(caption, at=None, size=None, letters=None):
    """A button's caption filling it, 4 reference pixels in; `letters` shrinks it on an upright
    screen, where the button is `at`'s size (or `size`)."""
    comps = [stretch(4), caption]
    if at and letters:
        w, h = at["size"] or size
        comps.insert(1, upright(size=(round((w - 8) / letters, 2), round((h - 8) / letters, 2))))
        comps[1]["scale"] = letters
    return obj("Label", comps=comps)


def button(name, label, pos, *binds, color=BUTTON_COLOR, active=None, size=(280, 60), key=None, font=26,
           label_color=None, at=None, letters=None):
    comps = [image(color), {"type": "Button", "onClick": [dict(b) for b in binds]}]
    if key:
        comps.append(shortcut(key))
    caption = text(label, font, bold=True)
    if label_color:
        caption["color"] = label_color
    return obj(name, active=active, pos=pos, size=size, comps=comps, upright_at=at,
               children=[caption_box(caption, at, size, letters)])


def label(name, t, pos, size=(760, 60), font=28, bold=False, at=None):
    return obj(name, pos=pos, size=size, comps=[text(t, font, bold)], upright_at=at)


def title(t, pos, lines=2):
    # Upright, `lines` lines of smaller letters across the narrow screen.
    return label("Title", t, pos, size=(900, 80), font=44, bold=True,
                 at=up((0, round(pos[1] * GRID, 2)), (480, 55 * lines), 0.8))


def panel(name, kids, active=False, comps=(), color=PANEL_COLOR):
    """A full-screen panel; without a rectangle it fills the canvas and takes every press."""
    return obj(name, active=active, comps=[image(color), *comps], children=kids)


def popup_panel(name, kids, comps=(), size=(760, 520)):
    """A window in the middle over a dimmed menu; the dimmer takes the presses meant for the menu."""
    window = obj("Window", comps=[rect(size=size), upright(size=(396, size[1])),
                                  {"type": "Image", "color": WINDOW_COLOR, "raycastTarget": False}])
    return obj(name, active=False, comps=[image(DIM_COLOR), sound("popup", on_show=True), *comps],
               children=[window, *kids])


def yes_no(yes, no, yes_label="Yes", no_label="No"):
    # The back key answers no, on whichever of these is showing.
    return [button("YesButton", yes_label, (-180, -220), yes, size=(220, 64), at=up((-95, -147), (180, 64))),
            button("NoButton", no_label, (180, -220), no, size=(220, 64), key="Escape", at=up((95, -147), (180, 64)))]


def main_panel():
    commands = [("PlayButton", "Play", "play"), ("SettingButton", "Settings", "setting"),
                ("RateButton", "Rate us", "rate"), ("MoreButton", "More games", "more"),
                ("PolicyButton", "Privacy policy", "policy"), ("ExitButton", "Exit", "exit")]
    # Upright, two columns of three over the chest.
    buttons = [button(n, t, (0, 220 - 110 * i), op("MainMenu", c),
                      at=up((-98 + 196 * (i % 2), 240 - 68 * (i // 2)), (190, 60)), letters=0.8)
               for i, (n, t, c) in enumerate(commands)]
    icons = [("MoreGamesIcon", "More", "OnClickMoreGames"), ("PolicyIcon", "Policy", "OnClickPrivcyPolicy"),
             ("FacebookIcon", "Follow", "OnclickFacebook"), ("FreeCashIcon", "Free cash", "OnClickbtnFreeCash"),
             ("RateIcon", "Rate", "OnClickRateus"), ("QuitIcon", "Quit", "OnClickExit")]
    # Upright, a column beside the chest.
    icon_row = obj("Icons", pos=(0, -470), size=(1240, 70), upright_at=up((141, -110), (114, 360)), children=[
        button(n, t, (-500 + 200 * i, 0), op(o, target=MB), color=ICON_COLOR, size=(124, 56), font=20,
               at=up((0, 150 - 60 * i), (114, 56)), letters=0.9)
        for i, (n, t, o) in enumerate(icons)])
    return obj("MainMenuPanel", children=[label("Title", "GIGASTOMP", (0, 400), size=(900, 100), font=72, bold=True,
                                                at=up((0, 310), (560, 90), 0.7)),
                                          *buttons, icon_row])


def chest():
    # Beside the main panel rather than in it: the chest's countdown starts once, when it wakes, and
    # would end for good the first time a panel command hid the main panel.
    base = "/Canvas/Chest"
    return obj("Chest", pos=(640, 0), size=(280, 320), upright_at=up((-58, -100)), comps=[
        image([0.45, 0.3, 0.15, 1]),
        {"type": "ChestByTime", "rewardCash": 500, "timeInHours": 4,
         "lockedObject": base + "/Locked", "unlockedObject": base + "/Unlocked",
         "cashDisplayerText": base + "/Unlocked/Amount:Text", "recievedCash": base + "/Unlocked/Line:Text",
         "hours": base + "/Locked/Hours:Text", "min": base + "/Locked/Minutes:Text",
         "sec": base + "/Locked/Seconds:Text", "chestInfo": base + "/Info:Text"}],
        children=[
            label("Caption", "Reward chest", (0, 190), size=(260, 44), font=26, bold=True),
            # Three boxes side by side, each wide enough for two digits, with room between them.
            obj("Locked", children=[label("Hours", "0", (-120, 0), size=(70, 50), font=36, bold=True),
                                    label("Minutes", "0", (0, 0), size=(70, 50), font=36, bold=True),
                                    label("Seconds", "0", (120, 0), size=(70, 50), font=36, bold=True)]),
            obj("Unlocked", active=False, comps=[sound("chest_open", on_show=True)], children=[
                label("Amount", "", (0, 75), size=(260, 50), font=34, bold=True), label("Line", "", (0, 10), size=(260, 44), font=22),
                button("Claim", "Claim", (0, -80), op("GetReward", target=base + ":ChestByTime"), size=(200, 56))]),
            # One line for the longest caption, "Get 500 cash in 23 : 59 : 59 .".
            label("Info", "", (0, -170), size=(270, 60), font=16)])


def setting_panel():
    qualities = [("Low", 1), ("Medium", 2), ("High", 3)]
    quality = obj("Quality", pos=(0, -60), size=(900, 120), upright_at=up((0, -40), (396, 120)), children=[
        obj(f"{name}Button", pos=(-300 + 300 * i, 0), size=(180, 60), upright_at=up((-132 + 132 * i, 0), (124, 60)),
            comps=[image(BUTTON_COLOR), {"type": "Button", "onClick": [op("SetGameQulity", n)]}],
            children=[caption_box(text(name, 26, bold=True)),
                      obj("Mark", active=False, pos=(0, -70), size=(160, 10), comps=[image(MARK_COLOR)],
                          upright_at=up((0, -47), (110, 10)))])
        for i, (name, n) in enumerate(qualities)])
    return panel("SettingPanel", [
        title("Settings", (0, 400)),
        obj("Sound", pos=(0, 240), size=(900, 70), upright_at=up((0, 160.0), (396, 70)), children=[
            label("Label", "Sound", (-300, 0), size=(300, 60), at=up((-100, 0), (190, 60))),
            button("SoundOnButton", "Off", (200, 0), op("MainMenu", "soundon"), active=False, size=(180, 60),
                   at=up((100, 0))),
            button("SoundOffButton", "On", (200, 0), op("MainMenu", "soundoff"), size=(180, 60),
                   at=up((100, 0)))]),
        obj("Music", pos=(0, 130), size=(900, 70), upright_at=up((0, 86.67), (396, 70)), children=[
            label("Label", "Music", (-300, 0), size=(300, 60), at=up((-100, 0), (190, 60))),
            button("MusicOnButton", "Off", (200, 0), op("MainMenu", "musicon"), active=False, size=(180, 60),
                   at=up((100, 0))),
            button("MusicOffButton", "On", (200, 0), op("MainMenu", "musicoff"), size=(180, 60),
                   at=up((100, 0)))]),
        label("QualityLabel", "Graphics quality", (0, 30), size=(400, 40), font=24, at=up((0, 20), (390, 40))),
        quality,
        button("OkButton", "OK", (0, -300), op("MainMenu", "ok"), size=(220, 64), key="Escape")])


def popup(name, behaviour, heading, descriptions, yes_label="Yes", no_label="No", extra=(), comps=()):
    path = "/Canvas/Popups/" + name
    target = path + ":" + behaviour
    return popup_panel(name, [
        title(heading, (0, 300)),
        label("Description", descriptions[0], (0, 130), size=(680, 110), font=28, at=up((0, 87), (380, 130))),
        *extra,
        *yes_no(op("btnYes", target=target), op("btnNo", target=target), yes_label, no_label)],
        comps=[{"type": behaviour, "descritions": descriptions, "showRandomDescriptions": True,
                "descriptionText": path + "/Description:Text"}, *comps])


# Tile, title and package of the promoted games of the exit popup.
PROMOTED = [("Game1", "Tiny Tanks", "org.gigastomp.tinytanks"), ("Game2", "Tower Toppler", "org.gigastomp.toppler"),
            ("Game3", "Kaiju Kart", "org.gigastomp.kart")]


def facebook_popup():
    return popup("FacebookPopup", "facebook", "Follow us", [
        "Follow us for news of the next monsters.", "Join the stompers on our page.",
        "Like our page for updates and events."], yes_label="Follow", no_label="Later")


def popups(links):
    # One tile shows at a time, each in the same place.
    tiles = obj("Games", pos=(0, -40), size=(300, 64), children=[
        button(tile, name, (0, 0), op("OpenLink", links["store"] + "/store/apps/details?id=" + package,
                                   target="/Canvas/Popups/ExitPopup:QuitGame_Manager"),
               color=ICON_COLOR, active=False, size=(300, 64)) for tile, name, package in PROMOTED])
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
        popup_panel("FreeCashPopup", [
            title("Free cash", (0, 300)),
            obj("Offer", children=[label("Text", "Watch a video for 200 cash?", (0, 100), at=up((0, 67), (380, 90))),
                                   button("WatchButton", "Watch", (-180, -220), op("btnViewAdd", target=fc + ":FreeCash"),
                                          size=(220, 64), at=up((-95, -147), (180, 64))),
                                   button("CloseButton", "Close", (180, -220), close, size=(220, 64), key="Escape",
                                          at=up((95, -147), (180, 64)))]),
            obj("NotAvailable", active=False, children=[label("Text", "No video available now. Try later.", (0, 100),
                                                                                at=up((0, 67), (380, 90))),
                                                        button("CloseButton", "Close", (0, -220), close, size=(220, 64),
                                                               key="Escape")]),
            obj("Get", active=False, children=[label("Text", "You got", (0, 160)),
                                               label("Cash", "0", (0, 60), size=(400, 80), font=56, bold=True,
                                                     at=up((0, 40), (380, 80))),
                                               button("CloseButton", "Close", (0, -220), close, size=(220, 64),
                                                      key="Escape")])],
            comps=[{"type": "FreeCash", "reward": 200, "popupGetReward": fc + "/Get",
                    "popupRewardNotAvailble": fc + "/NotAvailable", "popupViewAddsConfirmation": fc + "/Offer",
                    "cash": fc + "/Get/Cash:Text"}]),
        facebook_popup(),
    ])


def panels(links):
    return [
        panel("ExitPanel", [title("Exit the game?", (0, 200)),
                            *yes_no(op("MainMenu", "exityes"), op("MainMenu", "exitno"))]),
        panel("RateUsPanel", [title("Enjoying the stomping? Rate us!", (0, 200), lines=3),
                              *yes_no(op("MainMenu", "yes"), op("MainMenu", "no"), "Rate", "Later")]),
        panel("MoreGamePanel", [title("See more games from us?", (0, 200)),
                                *yes_no(op("MainMenu", "moreyes"), op("MainMenu", "moreno"))]),
        panel("PolicyPanel", [title("Read our privacy policy?", (0, 200)),
                              *yes_no(op("MainMenu", "policyyes"), op("MainMenu", "policyno"))]),
        panel("LoadingPanel", [label("Title", "Loading...", (0, 100), size=(700, 80), font=48, bold=True,
                                     at=up((0, 67), (390, 80))),
                               obj("Track", pos=(0, -60), size=(620, 32), upright_at=up((0, -40), (380, 32)),
                                   comps=[{"type": "Image", "color": [1, 1, 1, 0.15], "raycastTarget": False}]),
                               obj("Bar", pos=(0, -60), size=(612, 24), upright_at=up((0, -40), (372, 24)),
                                   comps=[image([0.2, 0.8, 0.3, 1], 0)]),
                               label("Counter", "0 %", (0, -140), size=(300, 50))],
              comps=[{"type": "Loading", "loadingBar": "/Canvas/LoadingPanel/Bar:Image",
                      "LoadingCounter": "/Canvas/LoadingPanel/Counter:Text"}]),
        # Greets the player once per run, over the menu; the back key closes it too.
        panel("WelcomePanel", color=WELCOME_COLOR, kids=[
            label("Title", "GIGASTOMP", (0, 300), size=(900, 100), font=72, bold=True, at=up((0, 200), (560, 90), 0.7)),
            label("Text", "Smash the three enemy bases, then heal the land.", (0, 160), at=up((0, 107), (380, 110))),
            button("PlayButton", "Play", (0, 0), op("btnPlayClick", target="/Canvas/WelcomePanel:LoadingGame_Manager"),
                   size=(300, 80), font=36),
            button("RateLink", "Rate us", (-300, -200),
                   op("OpenLink", links["store_page"], target="/Canvas/WelcomePanel:LoadingGame_Manager"), color=ICON_COLOR,
                   size=(180, 60), font=22, at=up((-95, -133))),
            button("MoreLink", "More games", (0, -200),
                   op("OpenLink", links["developer_page"], target="/Canvas/WelcomePanel:LoadingGame_Manager"),
                   color=ICON_COLOR, size=(180, 60), font=22, at=up((95, -133))),
            # The three links share one size of lettering, small enough for "More games" on one line.
            obj("QuitButton", pos=(300, -200), size=(180, 60), upright_at=up((0, -205)),
                comps=[image(ICON_COLOR), {"type": "quitButton"},
                       {"type": "Button", "onClick": [op("quit", target="/Canvas/WelcomePanel/QuitButton:quitButton")]}],
                children=[obj("Label", comps=[stretch(4), text("Quit", 22, bold=True)])])],
            active=True, comps=[{"type": "LoadingGame_Manager"}]),
    ]


def rating_popup():
    # Top level, as it moves to the objects that outlive the menu when the menu first loads.
    rp = "/RateUsPopup:RateUS_Popup"
    stars = obj("Stars", pos=(0, 40), size=(800, 80), upright_at=up((0, 27), (396, 80)), children=[
        button(f"Star{n}", str(n), (-320 + 160 * (n - 1), 0), op("RateUs", n, target=rp), color=[1, 0.85, 0.2, 1],
               size=(90, 70), font=32, label_color=[0.15, 0.1, 0.02, 1], at=up((-152 + 76 * (n - 1), 0), (70, 70)))
        for n in range(1, 6)])
    # A canvas of its own, drawn over the menu's, as it outlives the menu. Each return to the menu
    # from a mission is a rating occasion: heard by this object, which outlives the menu's reloads
    # (the copy each reload brings destroys itself, and hears nothing).
    return obj("RateUsPopup", comps=[canvas(sorting=10, upright=UPRIGHT),
                                     {"type": "RateUS_Popup", "displayPopupAfter": 3, "popUp": "/RateUsPopup/Popup",
                                      "allowedStars": 5},
                                     {"type": "SceneLoadEvents", "sceneName": "MainMenu", "fromScene": "Gameplay",
                                      "onLoaded": [op("CheckRateUS", target=rp)]}],
               children=[popup_panel("Popup", [title("How do you like the game?", (0, 300)), stars,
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
            {"type": "MainMenuButton", "popupMoreGame": "/Canvas/Popups/MoreGamesPopup",
             "popupFacebook": "/Canvas/Popups/FacebookPopup",
             "popupPrivcyPolicy": "/Canvas/Popups/PrivacyPolicyPopup",
             "popupFreeCash": "/Canvas/Popups/FreeCashPopup", "popupExit": "/Canvas/Popups/ExitPopup"}]),
        obj("Audio", children=[
            obj("Music", comps=[sound("menu_music", on_show=True, loop=True, music=True)]),
            obj("ButtonSound", comps=[{"type": "AudioSource", "clip": "click"}])]),
        obj("Canvas", comps=[canvas(upright=UPRIGHT)], children=[
            # See-through, so the backdrop's monster and town show behind the menu.
            obj("Background", comps=[image([0.05, 0.08, 0.12, 0.55])]),
            main_panel(),
            chest(),
            # Turns the backdrop's monster an eighth of a turn per press.
            obj("RotateMonster", pos=(-560, -300), size=(120, 60), upright_at=up((-130, -310)), comps=[
                image(ICON_COLOR), {"type": "Button", "onClick": [{"target": "/Canvas/RotateMonster:rotateButton", "op": "onButton"}]},
                {"type": "rotateButton", "objectTransform": "/Backdrop/Monster", "rotation": [0, 45, 0]}],
                children=[obj("Label", comps=[stretch(4), text("Turn", 22, bold=True)])]),
            setting_panel(),
            popups(links),
            # Last, so that the welcome panel lies over everything while it shows.
            *panels(links),
        ]),
        rating_popup(),
        backdrop(menu=True),
        # Start-up tuning: the frame-rate cap, the lit upright display, and the drag threshold
        # from the screen's density for the UI's event system on this object.
        {"name": "EventSystem", "components": [
            {"type": "limitFramerate", "fps": 60},
            {"type": "multiRez"},
            {"type": "uiSCrollerAdjustment", "eventSystem": "/EventSystem"}]},
    ]}


def main():
    out = Output(__file__)
    out.write("scenes/MainMenu.scene.json",
              "The main menu: its panels, settings, popups, the reward chest, free cash and the rating popup.",
              scene())
    out.finish()


if __name__ == "__main__":
    main()
