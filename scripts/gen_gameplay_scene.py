#!/usr/bin/env python3
"""Writes assets/scenes/Gameplay.scene.json and the gameplay templates.

The level is laid out here, in code, because its three bases repeat the same patterns with other
positions, health values and tags; the JSON it writes is what the game loads. Edit this file and
run it again (python3 scripts/gen_gameplay_scene.py) rather than editing the JSON by hand.
With --check it writes nothing and fails when a written file differs from what it would write.
"""
import json
import os

from scenegen import ROOT, Output, canvas as canvas_root, obj, label, rect, shortcut, sound, stretch, upright

GM = "/GameManager:GameManager"


def renderer(mesh, color=None):
    c = {"type": "Renderer", "mesh": mesh}
    if color:
        c["color"] = color
    return c


def box(size, center=None, trigger=False):
    c = {"type": "Collider", "shape": "box", "size": size}
    if center:
        c["center"] = center
    if trigger:
        c["isTrigger"] = True
    return c


def sphere(radius, trigger=False, center=None):
    c = {"type": "Collider", "shape": "sphere", "radius": radius}
    if trigger:
        c["isTrigger"] = True
    if center:
        c["center"] = center
    return c


def button(*binds, interactable=None):
    b = {"type": "Button", "onClick": [dict(x) for x in binds]}
    if interactable is not None:
        b["interactable"] = interactable
    return b


def op(name, arg=None, arg_ref=None, target=GM):
    d = {"target": target, "op": name}
    if arg is not None:
        d["arg"] = arg
    if arg_ref is not None:
        d["arg_ref"] = arg_ref
    return d


def text(t):
    return {"type": "Text", "text": t}


def image(fill=1.0, color=None):
    d = {"type": "Image", "fillAmount": fill}
    if color:
        d["color"] = color
    return d


# name, tag, centre, zone message, regeneration in the zone
BASES = [
    ("Base1", "baseone", (0, 0, 70), "Enemy base one ahead. Smash it!", 2.0),
    ("Base2", "basetwo", (-90, 0, 150), "Base two. Their tanks are waiting.", 3.0),
    ("Base3", "basethree", (80, 0, 230), "The last base. Finish them!", 4.0),
]

# Offsets of the buildings around a base centre, their size and health.
LAYOUT = [
    ((-12, -8), (6, 8, 6), 50), ((0, -10), (5, 6, 5), 50), ((12, -8), (6, 10, 6), 80),
    ((-14, 4), (7, 12, 7), 120), ((14, 4), (7, 12, 7), 120), ((-6, 12), (5, 7, 5), 60),
    ((6, 12), (5, 7, 5), 60), ((0, 2), (9, 16, 9), 200),
]
SOLDIER_OFFSETS = [(-8, -16), (0, -18), (8, -16), (-18, 0), (18, 0), (0, 20)]


def building(label, tag, i, x, z, size, health, with_tower, with_trees):
    name = f"{label}_Building{i + 1}"
    path = f"/Explod_Object/{label}/{name}"
    children = [
        # A small bar that stands over the building in the world, shown while it takes damage.
        obj("HealthCanvas", pos=[0, size[1] + 1.5, 0],
            comps=[{"type": "Canvas", "worldSpace": True}, rect(size=(110, 12)), ui_image([0.05, 0.05, 0.05, 0.7])],
            children=[obj("Fill", comps=[stretch(2), dict(image(1, [0.9, 0.2, 0.2, 1]), raycastTarget=False)])]),
        fire(size),
    ]
    explod = {"type": "ExplodObject", "Health": health, "healthCanvas": path + "/HealthCanvas",
              "healthImage": path + "/HealthCanvas/Fill", "Fire": path + "/Fire"}
    if with_trees:
        children.append(obj("Tree1", pos=[-size[0], 0, 0], comps=[renderer("tree", [0.2, 0.6, 0.2, 1]), {"type": "DisAbleTrees"}]))
        children.append(obj("Tree2", pos=[size[0], 0, 0], comps=[renderer("tree", [0.2, 0.6, 0.2, 1]), {"type": "DisAbleTrees"}]))
        explod["Trees"] = [{"template": "Sapling"}, {"template": "Sapling"}]
        explod["TreePostion"] = [path + "/Tree1", path + "/Tree2"]
    if with_tower:
        tower_path = path + "/Tower"
        children.append(obj("Tower", tag=tag, pos=[0, size[1], 0], comps=[
            renderer("tower", [0.5, 0.5, 0.55, 1]), box([2, 4, 2], center=[0, 2, 0]),
            {"type": "ExplodObject", "Health": 40, "Fire": tower_path + "/Fire"},
            sound("building_hit", placed=True, near=15, volume=0.8)], children=[fire([2, 4, 2])]))
        del tower_path
    return obj(name, tag=tag, pos=[x, 0, z], comps=[
        renderer("building", [0.6, 0.55, 0.5, 1]),
        box(list(size), center=[0, size[1] / 2, 0]),
        explod, sound("building_hit", placed=True, near=15)], children=children)


def fire(size):
    """What burns where a building fell: flames that rise, shrink and redden (their light added),
    and a plume of smoke above them that grows as it climbs and thins out."""
    spread = min(size[0], size[2]) * 0.3
    return obj("Fire", active=False, pos=[0, 0.3, 0],
               comps=[sound("fire_crackle", placed=True, near=6, on_show=True, loop=True, volume=0.7)], children=[
        obj("Explosion", comps=[sound("explosion", placed=True, near=25, on_show=True)]),
        obj("Collapse", comps=[sound("collapse", placed=True, near=20, on_show=True, volume=0.8)]),
        obj("Flames", comps=[{"type": "ParticleSystem", "playOnAwake": True, "rate": 45, "radius": spread,
                              "lifetime": 1.0, "startSize": 1.6, "startSpeed": 0.7, "gravity": -7, "additive": True,
                              "color": [1, 0.7, 0.3, 0.8], "endTint": [1, 0.35, 0.15, 1], "endSize": 0.35}]),
        obj("Smoke", pos=[0, 2.5, 0], comps=[{"type": "ParticleSystem", "playOnAwake": True, "rate": 4,
                                             "radius": spread * 0.5, "lifetime": 4, "startSize": 1.3,
                                             "startSpeed": 0.4, "gravity": -1.4, "color": [0.25, 0.24, 0.23, 0.4],
                                             "endTint": [1.8, 1.8, 1.8, 0.5], "endSize": 2.6}]),
    ])


def soldier(label, tag, i, x, z):
    path = f"/Soldiers/{label}_Soldier{i + 1}"
    return obj(f"{label}_Soldier{i + 1}", tag=tag, pos=[x, 0, z], comps=[
        renderer("soldier", [0.3, 0.35, 0.25, 1]),
        {"type": "Collider", "shape": "capsule", "radius": 0.6, "height": 2, "center": [0, 1, 0]},
        {"type": "CharacterMotor", "moveSpeed": 3},
        {"type": "CharacterHealth", "currentHealth": 60, "maxHealth": 60},
        {"type": "SoldierAI", "range": 22, "fireInterval": 1.0, "damage": 2, "reactionTime": 0.4, "burst": 3,
         "muzzle": path + "/Muzzle:ParticleSystem"},
        sound("gunfire", placed=True, near=15), {"type": "GunfireSound"}],
        # The muzzle's flash and tracers glow; they live a few frames.
        children=[obj("Muzzle", pos=[0.3, 1.3, 0.9], comps=[{
            "type": "ParticleSystem", "lifetime": 0.09, "startSize": 0.35, "startSpeed": 1.5, "gravity": 0,
            "additive": True, "color": [1, 0.85, 0.45, 1]}])])


def restoration(i, centre):
    """How base i looks as it falls and heals: scorched ground under its ruins, then a meadow that
    spreads out from its middle and a grove that grows while its cutscene plays (the fires go out
    as the green reaches them), until its own vegetation stands there."""
    n = i + 1
    path = f"/Restoration/Base{n}"
    return obj(f"Base{n}", pos=list(centre), comps=[{
        "type": "BaseRestoration", "baseNumber": n, "radius": 34, "restoreTime": 11,
        "cutscene": f"/CutScenes/Base{n}CutScene", "trees": f"/Vegetation/Base{n}Tree",
        "ground": path + "/Scorched", "meadow": path + "/Meadow", "grove": path + "/Grove"}], children=[
        # Flat discs just over the ground, under the shadows; the meadow over the scorch.
        obj("Scorched", active=False, pos=[0, 0.005, 0], scale=[58, 0.01, 58],
            comps=[renderer("patch", [0.17, 0.14, 0.11, 1])]),
        obj("Meadow", active=False, pos=[0, 0.015, 0], scale=[68, 0.03, 68],
            comps=[renderer("patch", [0.3, 0.6, 0.24, 1])]),
        obj("Grove", active=False, comps=[renderer("trees", [0.25, 0.65, 0.25, 1])])])


def monster(revived=False):
    # The camera follows 14 m behind and 8 up: what the monster does is heard at full strength.
    near = 18
    revive = [obj("ReviveSound", comps=[sound("revive", on_show=True)])] if revived else []
    return obj("Monster", tag="Player", pos=[0, 0, 0], comps=[
        renderer("monster", [0.3, 0.5, 0.3, 1]),
        {"type": "CharacterController", "radius": 1.5, "height": 6, "center": [0, 3, 0]},
        {"type": "CharacterMotor", "moveSpeed": 9, "turnSpeed": 540, "playerControlled": True, "weapon": "/Monster/Weapon"},
        {"type": "CharacterHealth", "currentHealth": 500, "maxHealth": 500, "motor": "/Monster"},
        {"type": "Animator", "controller": "monster"},
        # Off until the dispersal controller plays it: enabling the component starts its effect. Its
        # particle source is the controller's, which a revive does not replace.
        {"type": "PixelDispersal", "enabled": False, "targets": ["/Monster"], "materialSubstitutes": ["", ""]}],
        children=[
            # The blast flashes and fades within a second; its trigger stays its full time.
            obj("VorrelEffect", tag="effect", pos=[0, 2, 0], comps=[
                renderer("blast", [0.4, 0.7, 1, 0.8]), sphere(16, trigger=True),
                {"type": "DeactivateByTime", "DeactivateTime": 3},
                {"type": "FadeOut", "delay": 0.1, "duration": 0.8}, sound("blast_release", placed=True, near=near, on_show=True)]),
            # The roll before the stomp: a low whoosh from where it will land, heard as it is pressed.
            obj("StompPoint", tag="position", pos=[0, 0, 4], comps=[sound("swing", placed=True, near=near, pitch=0.6)]),
            obj("Weapon", pos=[0, 3.5, 4.5], comps=[
                box([5, 5, 5], trigger=True),
                {"type": "MeleeWeapon", "damage": 20, "wielder": "/Monster", "Wave": "/Monster/Weapon/Wave"},
                sound("hit", placed=True, near=near)],
                children=[obj("Wave", active=False, comps=[renderer("wave", [1, 1, 1, 0.5]),
                                                           sound("swing", placed=True, near=near, on_show=True)])]),
            obj("Footsteps", comps=[sound("footstep", placed=True, near=near, volume=0.8), {"type": "Footsteps", "stride": 4.5}]),
            obj("Hurt", comps=[sound("bullet_hit", placed=True, near=near, volume=0.7), {"type": "HurtSound"}]),
            *revive,
        ])


PANEL_DIM = [0, 0, 0, 0.6]
WINDOW = [0.1, 0.13, 0.22, 0.96]
BUTTON = [0.95, 0.55, 0.1, 1]


def ui_image(color, raycast=False):
    d = {"type": "Image", "color": color}
    if not raycast:
        d["raycastTarget"] = False
    return d


def with_label(o, t, size=26):
    """Every button shows what it does."""
    o.setdefault("children", []).append(obj("Label", comps=[stretch(4), label(t, size, bold=True)]))
    return o


def darker(color, by=0.7):
    return [color[0] * by, color[1] * by, color[2] * by, color[3]]


# Each control's face and icon: round for the actions a thumb hits, boxes for the others.
FACES = {"AttackButton": ("Disc", "Claws"), "StompButton": ("Disc", "Foot"), "VorrelButton": ("Disc", "Burst"),
         "HealButton": ("Disc", "Cross"), "PickUpButton": ("Disc", "Heart"), "PauseButton": ("RoundBox", "Pause"),
         "ObjectiveButton": ("RoundBox", "Flag"), "LayoutButton": ("RoundBox", "Grid")}


def hud_button(name, t, anchor, pos, size, color, binding, key=None, active=None, fill=None, font=24, extra=()):
    """A touch-kit button: its child 0 carries the kit's animator, which tints the button's face,
    icon, bar and label by its state (the HUD editor fades it through that animator). The icon
    says what it does; a label under it where a word helps (none on pause)."""
    face, icon = FACES[name]
    comps = [rect(anchor, pos, size), dict(image(1, color), shape=face), button(binding), *extra]
    if name in UPRIGHT:
        comps.append(upright(UPRIGHT[name], anchor))
    if key:
        comps.append(shortcut(key))
    # The animator's colours tint the button's own: white shows it as the scene draws it.
    kids = [obj("Animator", comps=[{"type": "ButtonAnimator", "graphic": f"/Canvas/HUD/{name}:Image",
                                    "normalColor": WHITE, "pressedColor": darker(WHITE), "disabledColor": WHITE}])]
    if fill:
        # The power rises inside its button as the ability charges.
        kids.append(obj("Fill", comps=[stretch(6), dict(image(1, fill), shape=face, fillMethod="Vertical",
                                                         raycastTarget=False)]))
    w, h = size
    if not t:
        kids.append(obj("Icon", comps=[stretch(h * 0.2), dict(ui_image(ICON_COLOR), shape=icon)]))
        return obj(name, active=active, comps=comps, children=kids)
    if w > h * 1.4:
        # A wide box: the icon on the left, the word beside it.
        kids.append(obj("Icon", comps=[rect((0, 0.5), (h * 0.45, 0), (h * 0.55, h * 0.55)),
                                       dict(ui_image(ICON_COLOR), shape=icon)]))
        kids.append(obj("Label", comps=[rect((0, 0), (h * 0.4, 0), (-h * 0.85, -8), anchor_max=(1, 1)),
                                        label(t, font, bold=True)]))
    else:
        kids.append(obj("Icon", comps=[rect((0.5, 0.5), (0, h * 0.1), (h * 0.48, h * 0.48)),
                                       dict(ui_image(ICON_COLOR), shape=icon)]))
        kids.append(obj("Label", comps=[rect((0.5, 0), (0, h * 0.08), (w * 0.8, h * 0.26), pivot=(0.5, 0)),
                                        label(t, font, bold=True)]))
    return obj(name, active=active, comps=comps, children=kids)


WHITE = [1, 1, 1, 1]
ICON_COLOR = [1, 0.97, 0.9, 0.95]
BOX_OPEN = [0, 0, 0, 0.45]
BOX_DONE = [0.15, 0.6, 0.25, 0.85]
WAY_COLOR = [0.95, 0.55, 0.1, 0.9]
STICK_RING = [1, 1, 1, 0.18]
STICK_KNOB = [1, 1, 1, 0.55]


def joystick():
    """The touch kit's joystick: children 0 and 1 carry its animators, for the ring and the knob."""
    return obj("Joystick", comps=[
        rect((0, 0), (180, 180), (230, 230)), dict(image(1, STICK_RING), shape="Ring"),
        upright(UPRIGHT["Joystick"], (0, 0)),
        {"type": "OnScreenStick", "radius": 80, "knob": "/Canvas/HUD/Joystick/Knob:RectTransform"}],
        children=[obj("Ring", comps=[{"type": "JoystickAnimator", "graphic": "/Canvas/HUD/Joystick:Image",
                                      "idleColor": WHITE, "heldColor": [1, 1, 1, 1.7]}]),
                  obj("Knob", comps=[rect(size=(100, 100)), dict(ui_image(STICK_KNOB), shape="Disc"),
                                     {"type": "JoystickAnimator", "idleColor": WHITE, "heldColor": [1, 1, 1, 1.45]}])])


BR, TR = (1, 0), (1, 1)
# The controls the HUD editor lets the player move, resize and fade, in the order of their stored
# numbers: name, label, anchor, position, size, colour, whether a drag keeps it above y = 190.
EDITABLE = [
    ("Joystick", "Stick", (0, 0), (180, 180), (230, 230), STICK_RING, True),
    ("AttackButton", "Attack", BR, (-150, 150), (170, 170), [0.85, 0.2, 0.15, 0.9], True),
    ("StompButton", "Stomp", BR, (-340, 100), (120, 120), [0.15, 0.15, 0.2, 0.85], True),
    ("VorrelButton", "Blast", BR, (-150, 340), (120, 120), [0.15, 0.15, 0.2, 0.85], True),
    ("HealButton", "Heal", BR, (-330, 290), (130, 130), [0.2, 0.7, 0.3, 0.9], True),
    ("PickUpButton", "Pick up", BR, (-500, 100), (120, 120), [0.1, 0.6, 0.55, 0.9], True),
    ("PauseButton", "Pause", TR, (-60, -60), (96, 96), [0.15, 0.15, 0.2, 0.85], False),
]
# On an upright screen (720 reference pixels wide) the controls move in from the corners so the
# stick and the buttons do not meet: the offset each adds to its place.
UPRIGHT = {"Joystick": (-30, 20), "AttackButton": (30, -10), "StompButton": (30, 0), "VorrelButton": (30, -20),
           "HealButton": (30, -30), "PickUpButton": (200, 320)}
UIC = "/UICustomization:UICustomization"
EDITOR = "/Canvas/HUDEditor"


def drag_copy(i, entry):
    """A control's copy in the editor: child 0 the highlight shown while it is dragged, child 1 its
    main image (whose alpha is the control's transparency) with the DragWindow, then its label."""
    name, t, anchor, pos, size, color, locked = entry
    comps = [rect(anchor, pos, size)]
    if name in UPRIGHT:
        comps.append(upright(UPRIGHT[name], anchor))
    return obj(name, comps=comps, children=[
        obj("Highlight", active=False, comps=[stretch(-8), ui_image([1, 0.85, 0.2, 0.6])]),
        obj("Image", comps=[stretch(), dict(image(1, color), shape=FACES.get(name, ("Ring",))[0]),
                            {"type": "DragWindow", "index": i, "isLockAcnhorPosition": locked}]),
        obj("Label", comps=[stretch(4), label(t, 22, bold=True)]),
    ])


def editor_slider(name, t, y, lo, hi, handler):
    return [obj(name + "Label", comps=[rect(pos=(-250, y), size=(200, 44)), label(t, 26, align="MiddleRight")]),
            obj(name, comps=[rect(pos=(20, y), size=(320, 36)), image(1, [1, 1, 1, 0.35]),
                             {"type": "Slider", "minValue": lo, "maxValue": hi, "value": 1,
                              "onValueChanged": [op(handler, target=UIC)],
                              "fill": f"{EDITOR}/Panel/{name}/Fill:Image"}],
                children=[obj("Fill", comps=[stretch(4), dict(image(1, BUTTON), raycastTarget=False)])])]


def hud_editor():
    """The editor layer, hidden until the HUD's Layout button opens it."""
    panel_kids = [
        obj("Title", comps=[rect(pos=(0, 90), size=(700, 50)), label("Drag a control, then size and fade it", 28, bold=True)]),
        *editor_slider("SizeSlider", "Size", 35, 0.5, 2, "ButtonSize"),
        *editor_slider("TransparencySlider", "Transparency", -15, 0.1, 1, "ButtonTranparency"),
        panel_button("SaveButton", "Save", -80, op("SaveData", target=UIC), x=-230, width=200),
        panel_button("ResetButton", "Reset", -80, op("ResetData", target=UIC), x=0, width=200),
        panel_button("ExitButton", "Exit", -80, op("Exit", target=UIC), x=230, width=200),
    ]
    return obj("HUDEditor", active=False, children=[
        obj("Dim", comps=[ui_image([0, 0, 0, 0.35], raycast=True)]),
        obj("Panel", comps=[rect((0.5, 0.5), (0, 140), (760, 250)), ui_image(WINDOW, raycast=True),
                            upright(size=(700, 250))], children=panel_kids),
        obj("Copies", children=[drag_copy(i, entry) for i, entry in enumerate(EDITABLE)]),
    ])


def ui_customization():
    return obj("UICustomization", comps=[{
        "type": "UICustomization",
        "uiButtons": [{"controllButton": f"/Canvas/HUD/{n}:RectTransform",
                       "dragableButton": f"{EDITOR}/Copies/{n}:RectTransform",
                       "vectorPosition": [pos[0], pos[1], 0]} for n, _, _, pos, *_ in EDITABLE],
        "drageableUICanvas": EDITOR, "playerControllCanvas": "/Canvas/HUD",
        "buttonSize": f"{EDITOR}/Panel/SizeSlider:Slider",
        "transparency": f"{EDITOR}/Panel/TransparencySlider:Slider",
        "color": [1, 1, 1, 1]}])


def panel(name, title, kids, height=440, color=WINDOW, comps=()):
    """A full-screen dimmer that takes every press, with a window, its title and its controls."""
    window = obj("Window", comps=[rect(size=(600, height)), ui_image(color)])
    head = obj("Title", comps=[rect(pos=(0, height / 2 - 60), size=(560, 70)), label(title, 44, bold=True)])
    return obj(name, active=False, comps=[image(1, PANEL_DIM), *comps], children=[window, head, *kids])


def panel_button(name, t, y, binding, color=BUTTON, x=0, width=320):
    return with_label(obj(name, comps=[rect(pos=(x, y), size=(width, 72)), image(1, color), button(binding)]), t, 30)


def share_button(panel_name, y, x=0, width=320):
    """The share button of a panel: a picture of the screen to the phone's share sheet."""
    path = f"/Canvas/{panel_name}/ShareButton"
    b = panel_button("ShareButton", "Share", y, op("Clicked", target=path + ":ShareChanged"), [0.23, 0.35, 0.6, 1],
                     x=x, width=width)
    b["components"].append({"type": "ShareChanged"})
    return b


# The maker's page on the social network, as the first scene's ad service names it.
SOCIAL_PAGE_ID = "gigastompgame"


def follow_button(panel_name, y, x, width):
    """The social button: the maker's page, in the social network's app when the phone has it."""
    path = f"/Canvas/{panel_name}/FollowButton"
    b = panel_button("FollowButton", "Follow", y, op("ButtonClick", target=path + ":FacebookPage"), [0.26, 0.4, 0.75, 1],
                     x=x, width=width)
    b["components"].append({"type": "FacebookPage", "pageId": SOCIAL_PAGE_ID})
    return b


def canvas():
    br, tr = BR, TR
    hud = obj("HUD", children=[
        joystick(),
        hud_button("AttackButton", "Attack", br, (-150, 150), (170, 170), [0.85, 0.2, 0.15, 0.9],
                   op("Attack", target="/Monster:CharacterMotor"), key="Space", font=28),
        hud_button("StompButton", "Stomp", br, (-340, 100), (120, 120), [0.15, 0.15, 0.2, 0.85],
                   op("PlayStompEffcet", arg_ref="/Canvas/HUD/StompButton"), key="1", fill=[1, 0.6, 0.1, 0.9]),
        hud_button("VorrelButton", "Blast", br, (-150, 340), (120, 120), [0.15, 0.15, 0.2, 0.85],
                   op("PlayVorrelEffcet", arg_ref="/Canvas/HUD/VorrelButton"), key="2", fill=[0.3, 0.7, 1, 0.9],
                   # Heard as the blast's bar is full again.
                   extra=[sound("blast_charge", volume=0.6)]),
        hud_button("PickUpButton", "Pick up", br, (-500, 100), (120, 120), [0.1, 0.6, 0.55, 0.9],
                   op("AddHealth"), key="F", active=False, font=22),
        hud_button("HealButton", "Heal", br, (-330, 290), (130, 130), [0.2, 0.7, 0.3, 0.9],
                   op("HealBase"), key="E", active=False),
        hud_button("PauseButton", "", tr, (-60, -60), (96, 96), [0.15, 0.15, 0.2, 0.85], op("GamePause"),
                   key="Escape", font=32),
        hud_button("ObjectiveButton", "Objective", tr, (-240, -60), (200, 96), [0.15, 0.15, 0.2, 0.85],
                   op("ShowObjectivePanel", "show"), font=21),
        hud_button("LayoutButton", "Layout", tr, (-75, -175), (130, 96), [0.15, 0.15, 0.2, 0.85],
                   op("CustomizeControll", target=UIC), font=22),
    ])
    # Each base's box: its name over its percentage, in the done colour once the base is done.
    progress = obj("Progress", comps=[rect((0.5, 1), (0, -52), (480, 84)), upright((-40, -120), (0.5, 1))],
                   children=[obj(f"Base{i}Text", comps=[rect(pos=(-160 + 160 * (i - 1), 0), size=(150, 80)),
                                                        ui_image(BOX_OPEN), dict(label("0%", 30, bold=True),
                                                                                 alignment="LowerCenter")],
                                 children=[obj("Name", comps=[rect((0.5, 1), (0, -4), (140, 30), pivot=(0.5, 1)),
                                                              label(f"Base {i}", 22, [1, 0.9, 0.7, 1])])])
                             for i in (1, 2, 3)])
    # The way to the next base: a marker the BaseMarker holds over it, or at the screen's edge.
    way = obj("WayMarker", comps=[rect(size=(210, 92)), ui_image(WAY_COLOR)], children=[
        obj("Arrow", comps=[rect((0.5, 1), (0, -2), (160, 50), pivot=(0.5, 1)), label("\u25BC", 40, bold=True)]),
        obj("Caption", comps=[rect((0.5, 0), (0, 4), (204, 36), pivot=(0.5, 0)), label("Base 1", 24, bold=True)])])
    hud["children"].insert(0, way)  # under the controls, and hidden with them
    hint = obj("Hint", comps=[rect((0.5, 1), (0, -175), (680, 90)), ui_image([0, 0, 0, 0.55]),
                              upright((0, -150), (0.5, 1))], children=[
        obj("Text", comps=[stretch(6), label("Follow the arrow to a base and smash it to 85 %. "
                                             "Then heal it in its zone.", 26, [1, 0.95, 0.8, 1])])])
    hud["children"].insert(1, hint)  # seen with the controls, once the opening has handed over
    return obj("Canvas", comps=[canvas_root(upright=(720, 1280))], children=[
        hud,
        progress,
        obj("Msg", active=False, comps=[rect((0.5, 1), (0, -115), (700, 50)), label("", 30, [1, 0.9, 0.4, 1]),
                                        upright((0, -130), (0.5, 1))]),
        obj("HealthBar", comps=[rect((0, 1), (24, -24), (340, 34), pivot=(0, 1)), ui_image([0, 0, 0, 0.55]),
                                {"type": "HealthBar", "target": "/Monster", "fill": "/Canvas/HealthBar/Fill:Image"}],
            children=[obj("Fill", comps=[stretch(4), dict(image(1, [0.8, 0.1, 0.1, 1]), raycastTarget=False)])]),
        hud_editor(),
        panel("PausePanel", "Paused", [panel_button("ResumeButton", "Resume", 50, op("GameResume")),
                                       panel_button("RestartButton", "Restart", -40, op("GameReStart")),
                                       panel_button("MenuButton", "Menu", -130, op("BackToMainMenu")),
                                       share_button("PausePanel", -220)], height=540),
        panel("ObjectivePanel", "Objective", [
            obj("Description", comps=[rect(pos=(0, 20), size=(540, 160)),
                                      label("Destroy the three enemy bases, then heal each of them.", 30)]),
            panel_button("CloseButton", "Close", -140, op("ShowObjectivePanel", "hide"))]),
        panel("FailPanel", "Mission failed", [panel_button("ReviveButton", "Revive", 50, op("ReviveAds"), [0.2, 0.7, 0.3, 1]),
                                              panel_button("RestartButton", "Restart", -40, op("GameReStart")),
                                              panel_button("MenuButton", "Menu", -130, op("BackToMainMenu"))],
              color=[0.25, 0.08, 0.08, 0.96]),
        panel("CompletePanel", "Mission complete", [panel_button("RestartButton", "Restart", 10, op("GameReStart")),
                                                    panel_button("MenuButton", "Menu", -90, op("BackToMainMenu")),
                                                    # A won mission is when a player likes the game best.
                                                    share_button("CompletePanel", -190, x=-85, width=150),
                                                    follow_button("CompletePanel", -190, x=85, width=150)],
              height=480, color=[0.08, 0.22, 0.12, 0.96], comps=[sound("victory", on_show=True, music=True)]),
        obj("Loading", active=False,
            comps=[image(1, [0.02, 0.03, 0.06, 1]), {"type": "Loading", "loadingBar": "/Canvas/Loading/Bar:Image",
                                                     "LoadingCounter": "/Canvas/Loading/Counter:Text"}],
            children=[obj("Title", comps=[rect(pos=(0, 80), size=(700, 80)), label("Loading...", 48, bold=True)]),
                      obj("Track", comps=[rect(pos=(0, -20), size=(620, 32)), ui_image([1, 1, 1, 0.15])]),
                      obj("Bar", comps=[rect(pos=(0, -20), size=(612, 24)), image(0, [0.2, 0.8, 0.3, 1])]),
                      obj("Counter", comps=[rect(pos=(0, -80), size=(300, 50)), label("0 %", 30)])]),
        # Up in 0.75 s and held across the cut one second after it is shown; down and hidden by 1.2 s,
        # when a cutscene's hand-back takes it away. Without a rectangle it fills the screen.
        obj("FadePanel", active=False, comps=[image(1, [0, 0, 0, 1]),
                                              {"type": "ScreenFade", "fadeIn": 0.75, "hold": 0.3, "fadeOut": 0.15}]),
    ])


def game_manager():
    return {
        "type": "GameManager", "CutScenePlay": True, "BaseOne": False, "BaseTwo": False, "BaseThree": False,
        "Environment": "/Environment", "TpsPlayer": "/Monster", "Explod_Object": "/Explod_Object", "Soldiers": "/Soldiers",
        "CutScene": "/CutScenes/OpeningCutScene", "PlayerAnimator": "/Monster", "EffectSpwnPostion": "/Monster/StompPoint",
        "StompEffect": {"template": "StompEffect"}, "VorrelEffcet": "/Monster/VorrelEffect",
        "FillStompPower": "/Canvas/HUD/StompButton/Fill", "FillVorrelPower": "/Canvas/HUD/VorrelButton/Fill",
        "Loading": "/Canvas/Loading", "PlayControl": "/Canvas/HUD", "PausePanel": "/Canvas/PausePanel",
        "FailPanel": "/Canvas/FailPanel", "CompletePanel": "/Canvas/CompletePanel",
        "ReviveButton": "/Canvas/FailPanel/ReviveButton", "ObjectivePanel": "/Canvas/ObjectivePanel",
        "TeskText": ["/Canvas/Progress/Base1Text", "/Canvas/Progress/Base2Text", "/Canvas/Progress/Base3Text"],
        "RevivePlayer": {"template": "Monster"}, "ThirdPerson_Camera": "/MainCamera", "Character_Health": "/Monster",
        "PickUPButton": "/Canvas/HUD/PickUpButton", "_Disperse": "/DispersePlayer:DispersePlayer",
        "FinalCutScene": "/CutScenes/FinalCutScene", "FadePanel": "/Canvas/FadePanel", "Msg": "/Canvas/Msg",
        "SoundAudio": "/Audio/ButtonSound", "MusicAudio": "/Audio/Music", "PickUpSource": "/Audio/PickupSound",
        "LowColor": [0.32, 0.36, 0.42, 1], "MediumColor": [0.45, 0.5, 0.58, 1], "HighColor": [0.62, 0.7, 0.8, 1],
        "base1CutScene": "/CutScenes/Base1CutScene", "base2CutScene": "/CutScenes/Base2CutScene",
        "base3CutScene": "/CutScenes/Base3CutScene", "healButton": "/Canvas/HUD/HealButton",
        "base1Tree": "/Vegetation/Base1Tree", "base2Tree": "/Vegetation/Base2Tree", "base3Tree": "/Vegetation/Base3Tree",
    }


# Where each sequence's camera stands and how it is turned (degrees): over the level at the
# opening, in front of its base for a base's, facing the head for the finale.
CUTSCENE_CAMERAS = {
    "OpeningCutScene": ([0, 24, -10], [22, 0, 0]),
    "Base1CutScene": ([0, 26, 30], [30, 0, 0]),
    "Base2CutScene": ([-90, 26, 110], [30, 0, 0]),
    "Base3CutScene": ([80, 26, 190], [30, 0, 0]),
    "FinalCutScene": ([0, 12, -14], [4, 0, 0]),
}


def cutscene(name, start_time, tree=None, final=False):
    """One scripted sequence with its own music; the finale also gathers the Vorrel's head out of
    sparks, sends the shock wave and raises the new forest."""
    path = "/CutScenes/" + name
    seq = {"type": "StartCutscene", "TpsPlayer": "/Monster", "TpsCamera": "/MainCamera", "TpsControl": "/Canvas/HUD",
           "FadePanel": "/Canvas/FadePanel", "MusicAudio": path + "/Music", "StartTime": start_time}
    kids = [obj("Music", comps=[dict(sound("cutscene", on_show=True, loop=True, music=True), enabled=False)]),
            obj("Camera", pos=CUTSCENE_CAMERAS[name][0], rot=CUTSCENE_CAMERAS[name][1],
                comps=[{"type": "Camera", "fieldOfView": 60, "farClipPlane": 1000}])]
    if tree:
        seq["MyBaseTree"] = tree
        # A base's sequence is the heal the player asked for.
        kids.append(obj("Heal", comps=[sound("heal", on_show=True)]))
    if final:
        seq.update({"disperseScript": path + "/VorrelHead", "count": 0,
                    "executionInterval": [0.05], "effects": [path + "/VorrelHead/Sparks"], "maxPartilceMultiplier": [1.0],
                    "fadingMode": ["inByCutoff"], "fadingDelay": [0.2], "fadingDuration": [2.0], "outInDuration": [1.0],
                    "materialSubstitute": ["glow"], "audioClip": ["gather"],
                    "Wave": path + "/Wave", "Tree": path + "/Tree"})
        kids += [
            obj("VorrelHead", pos=[0, 10, 20], children=[
                obj("Head", comps=[renderer("vorrel_head", [0.5, 0.6, 0.9, 1])]),
                obj("Halo", comps=[renderer("halo", [0.8, 0.9, 1, 0.5])]),
                obj("Sparks", comps=[{"type": "ParticleSystem", "lifetime": 1, "color": [0.7, 0.8, 1, 1],
                                      "startSize": 0.8, "startSpeed": 6}])],
                comps=[{"type": "PixelDispersal", "enabled": False,
                        "targets": [path + "/VorrelHead/Head", path + "/VorrelHead/Halo"],
                        "materialSubstitutes": ["", ""], "particleSource": path + "/VorrelHead/Sparks"}]),
            obj("Wave", active=False, comps=[renderer("shockwave", [1, 1, 1, 0.6])]),
            obj("Tree", active=False, comps=[renderer("forest", [0.2, 0.6, 0.2, 1])])]
    return obj(name, active=False, comps=[seq], children=kids)


def cutscenes():
    return [cutscene("OpeningCutScene", 2.0),
            cutscene("Base1CutScene", 0.5, tree="/Vegetation/Base1Tree"),
            cutscene("Base2CutScene", 0.5, tree="/Vegetation/Base2Tree"),
            cutscene("Base3CutScene", 0.5, tree="/Vegetation/Base3Tree"),
            cutscene("FinalCutScene", 1.0, final=True)]


# Behind the monster's start, out of every way to a base: a watchtower with a ladder up its south
# face and, on top, a beacon that M relights once its last flare has died.
TOWER = (-40, -40)


def spectators():
    """Two views a key hands the axes to, and back: C a free flyer (the secondary pointer button
    turns it, U lifts it to the top of its box), V a lookout on foot who climbs the watchtower."""
    tx, tz = TOWER
    eye = {"type": "Camera", "fieldOfView": 60, "farClipPlane": 1000, "depth": 5}
    return [
        obj("Watchtower", pos=[tx, 8, tz], children=[
            obj("Tower", scale=[4, 16, 4], comps=[renderer("tower", [0.55, 0.45, 0.35, 1]), box([1, 1, 1])]),
            # Reaches two metres above the top and only a little out from the face: the climber comes off
            # it and steps onto the tower before the fall would take it back onto the ladder.
            obj("Ladder", tag="Ladder", pos=[0, 1, -2.3], scale=[1.6, 18, 0.6], comps=[
                renderer("fragment", [0.7, 0.5, 0.25, 1]), box([1, 1, 1], trigger=True)]),
            obj("Beacon", pos=[0, 8.5, 0], comps=[
                {"type": "ParticleSystem", "playOnAwake": True, "duration": 2, "burst": 60, "lifetime": 1.5,
                 "color": [1, 0.6, 0.2, 1], "startSize": 0.5, "startSpeed": 3},
                {"type": "magicEffectButton", "button": "M"}])]),
        obj("FlyCam", active=False, pos=[0, 30, -40], rot=[20, 0, 0], comps=[
            {"type": "CharacterController", "radius": 0.5, "height": 1, "center": [0, 0, 0]},
            {"type": "FlyingPlayerController", "moveSpeed": 40},
            {"type": "LookCamera", "mouseSensitivityX": 5, "mouseSensitivityY": 5},
            # Over the level and never below its ground; U's lift ends at the top of the box.
            {"type": "moveLimit", "MinRange": [-300, 2, -180], "MaxRange": [300, 150, 420]}],
            children=[obj("Eye", comps=[dict(eye)])]),
        obj("Lookout", active=False, pos=[tx, 0, tz - 6], comps=[
            {"type": "CharacterController", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
            # Falls at 2.5 m/s at 60 fps: the fall is gravity × frame time each frame.
            {"type": "PlayerController", "speed": 4, "gravity": 150}],
            # The look turns the head; the eye stands behind and above it, so walked up to the tower (or
            # climbing its ladder) the lookout still sees the tower's edges and the level beyond, and the
            # eye is pulled in rather than pushed into a wall behind it.
            children=[obj("Head", pos=[0, 1.6, 0], comps=[{"type": "PlayerMouseLook"}], children=[
                obj("Eye", pos=[0, 0.5, -3], comps=[dict(eye), {"type": "ClearView", "offset": [0, 0.5, -3],
                                                                  "margin": 0.5}])])]),
        obj("Spectators", comps=[
            {"type": "SpectatorSwitch", "key": "C", "view": "/FlyCam", "player": "/Monster"},
            {"type": "SpectatorSwitch", "key": "V", "view": "/Lookout", "player": "/Monster"}]),
    ]


def scene():
    buildings, soldiers, zones = [], [], []
    for b, (label, tag, (bx, _, bz), msg, regen) in enumerate(BASES):
        kids = []
        for i, ((dx, dz), size, health) in enumerate(LAYOUT):
            kids.append(building(label, tag, i, bx + dx, bz + dz, size, health + 20 * b,
                                 with_tower=(i == 7), with_trees=(i in (0, 5))))
        buildings.append(obj(label, children=kids))
        for i, (dx, dz) in enumerate(SOLDIER_OFFSETS[:4 + b]):
            soldiers.append(soldier(label, tag, i, bx + dx, bz + dz))
        zones.append(obj(f"Zone{b + 1}", pos=[bx, 0, bz], comps=[
            box([70, 24, 70], center=[0, 10, 0], trigger=True),
            {"type": "RedZone", "msg": msg, "_Regeneration": regen, "baseNumber": b + 1},
            sound("danger_warning", volume=0.7)]))
    pickups = []
    for i, (x, z) in enumerate([(0, 30), (-45, 110), (10, 150), (60, 190)]):
        pickups.append(obj(f"HealthPickup{i + 1}", pos=[x, 0, z], comps=[
            sphere(3, trigger=True, center=[0, 1, 0]),
            {"type": "HealthPicker", "TpsPlayer": "/Monster", "particle": f"/Pickups/HealthPickup{i + 1}/Glow",
             "Health": 150, "Distance": 15}],
            children=[obj("Glow", active=False, comps=[renderer("glow", [0.2, 1, 0.4, 0.7])])]))
    return {"objects": [
        obj("GameManager", comps=[game_manager()]),
        obj("Environment", active=False, children=[
            obj("Ground", pos=[0, -0.5, 120], comps=[renderer("plane", [0.35, 0.45, 0.3, 1]), box([600, 1, 600])]),
            obj("Hills", pos=[0, 0, 420], scale=[400, 40, 20], comps=[renderer("hills")])]),
        obj("Explod_Object", active=False, children=buildings),
        obj("Soldiers", active=False, children=soldiers),
        obj("Zones", children=zones),
        obj("WayToBase", comps=[{
            "type": "BaseMarker", "bases": [f"/Zones/Zone{i}" for i in (1, 2, 3)],
            "boxes": [f"/Canvas/Progress/Base{i}Text:Image" for i in (1, 2, 3)],
            "openColor": BOX_OPEN, "doneColor": BOX_DONE, "markerColor": WAY_COLOR,
            "marker": "/Canvas/HUD/WayMarker:RectTransform", "face": "/Canvas/HUD/WayMarker:Image",
            "arrow": "/Canvas/HUD/WayMarker/Arrow:Text", "caption": "/Canvas/HUD/WayMarker/Caption:Text",
            "hint": "/Canvas/HUD/Hint", "hintSeconds": 12, "doneSeconds": 3}]),
        obj("Pickups", children=pickups),
        monster(),
        obj("MainCamera", tag="MainCamera", pos=[0, 4, -8],
            comps=[{"type": "ThirdPersonCamera", "target": "/Monster", "distance": 14, "height": 8,
                    # Above the monster's head: the monster stands in the lower half, the way ahead shows.
                    "lookHeight": 5},
                   {"type": "Camera", "fieldOfView": 60, "farClipPlane": 1000}]),
        *spectators(),
        obj("CutScenes", children=cutscenes()),
        obj("DispersePlayer", comps=[{
            "type": "DispersePlayer", "disperseScript": "/Monster", "effects": "/DispersePlayer/Particles",
            "executionInterval": 0.05, "maxPartilceMultiplier": 1, "fadingMode": "outInstantly", "fadingDelay": 0,
            "fadingDuration": 1.5, "outInDuration": 1, "audioClip": "disperse"}],
            children=[obj("Particles", comps=[{"type": "ParticleSystem", "lifetime": 1.5, "color": [0.4, 0.8, 0.4, 1],
                                               "startSize": 0.45, "startSpeed": 4}])]),
        obj("Vegetation", children=[obj(f"Base{i + 1}Tree", active=False, pos=list(b[2]),
                                        comps=[renderer("trees", [0.2, 0.6, 0.2, 1]), sound("restore", on_show=True)])
                                    for i, b in enumerate(BASES)]),
        obj("Restoration", children=[restoration(i, b[2]) for i, b in enumerate(BASES)]),
        obj("Audio", children=[
            obj("Music", comps=[sound("music", on_show=True, loop=True, music=True)]),
            obj("ButtonSound", comps=[{"type": "AudioSource", "clip": "click"}]),
            obj("PickupSound", comps=[{"type": "AudioSource", "clip": "pickup"}])]),
        canvas(),
        ui_customization(),
    ]}


# The benchmark city: the level with nine more copies of each base's buildings, untagged (no base
# counts them), in rows beside the mission's path, so that a frame holds ten times the buildings.
def bench_city():
    level = scene()
    city = next(o for o in level["objects"] if o["name"] == "Explod_Object")
    for b, (label, _, (bx, _, bz), _, _) in enumerate(BASES):
        for k in range(1, 10):
            side = -1 if k % 2 else 1
            cx, cz = bx + side * 55 * ((k + 1) // 2), bz + 20 * (k % 3 - 1)
            copy = f"{label}Copy{k}"
            city["children"].append(obj(copy, children=[
                building(copy, None, i, cx + dx, cz + dz, size, health, with_tower=(i == 7), with_trees=(i in (0, 5)))
                for i, ((dx, dz), size, health) in enumerate(LAYOUT)]))
    return level


if __name__ == "__main__":
    out = Output(__file__)
    write = out.write
    write("scenes/Gameplay.scene.json",
          "The gameplay scene: the level, the monster, the three bases, the HUD and the mission's panels.", scene())
    write("scenes/BenchCity.scene.json",
          "The gameplay level with ten times the buildings, for the benchmarks; never played.", bench_city())
    write("templates/Monster.template.json", "A fresh monster, put in place of the old one by the revive.",
          {"objects": [monster(revived=True)]})
    write("templates/StompEffect.template.json", "The shock wave the stomp leaves on the ground; it removes itself.",
          {"objects": [obj("StompEffect", comps=[renderer("shockwave", [1, 0.8, 0.4, 0.7]), sphere(10, trigger=True),
                                                 {"type": "DeactivateByTime", "DeactivateTime": 1, "_Destroy": True},
                                                 {"type": "FadeOut", "duration": 0.9},
                                                 {"type": "PlayEffect", "thisEffect": "/StompEffect/Dust:ParticleSystem"},
                                                 sound("stomp", placed=True, near=25, on_show=True)],
                               children=[obj("Dust", comps=[{"type": "ParticleSystem", "duration": 0.1, "burst": 40,
                                                              "lifetime": 0.8, "color": [0.6, 0.5, 0.4, 1],
                                                              "startSize": 0.8, "startSpeed": 8}])])]})
    write("templates/Sapling.template.json", "A young tree that a fallen building leaves; it grows into its final tree.",
          {"objects": [obj("Sapling", comps=[renderer("sapling", [0.3, 0.7, 0.3, 1]), {"type": "TreeGrow"}])]})
    out.finish()
