#!/usr/bin/env python3
"""The browser build played in Debian's Chromium as a person plays it on a phone (412x915 CSS
pixels at a device pixel ratio of 2.625, mobile, touch): every case starts its own file server of
the site and its own browser.

usage: browser_test.py SITE_DIR CASE [PICTURES_DIR]
  play      consent, the welcome panel, Play, the stick dragged with one finger while another taps
            Attack, pause; the canvas fills the screen upright and in landscape; a touch wakes the
            sound that the browser suspended while the page was away
  reload    the store survives a reload: the consent is not asked again
  offline   with the network off after the first load, the game starts from the service worker
  autoplay  index.html?autoplay&seed=1 ends "won and quit" in the console
  quit      a link opens in a new tab; the quit shows the thanks page, whose Play again starts over
  gamepad   a standard-mapping pad (the page's own): its left stick walks the monster, A attacks
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

SITE = None
PICTURES = tempfile.gettempdir()
HERE = os.path.dirname(os.path.abspath(__file__))
SERVE = os.path.join(HERE, "..", "..", "web", "serve.py")

# Colours of the game's interface (sRGB), and how far a pixel may stray from them.
ACCEPT_GREEN = (0x35, 0x9c, 0x4f)
PLAY_ORANGE = (0xf0, 0x8c, 0x1e)
ATTACK_RED = (0xc9, 0x3b, 0x2f)
NEAR = 60
# Where walking shows in landscape: the first base's buildings either side of the way marker,
# below the hint. The hint goes away on a timer and the marker moves up then, neither of which is
# walking.
WALK_GRID = [(x, y) for x in list(range(300, 395, 10)) + list(range(525, 620, 10)) for y in range(130, 205, 10)]
# The states of the page's audio contexts (OpenAL's), joined.
AUDIO_STATES = "Object.values(AL.contexts).map(c => c.audioCtx.state).join()"


def distance(a, b):
    return sum((x - y) ** 2 for x, y in zip(a, b)) ** 0.5


class Site:
    def __enter__(self):
        self.proc = subprocess.Popen([sys.executable, SERVE, SITE], stdout=subprocess.PIPE,
                                     env=dict(os.environ, SERVE_QUIET="1"))
        line = self.proc.stdout.readline().decode()
        assert "listening on" in line, line
        self.url = line.split("listening on ")[1].strip()
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(10)


def shot(b, name):
    """A screenshot of the phone's screen, kept for a person to look at, and its pixels by CSS pixel."""
    path = b.shot(os.path.join(PICTURES, name + ".png"))
    w, h, at = cdp.read_png(path)
    sx, sy = w / b.width, h / b.height
    return lambda x, y: at(min(w - 1, int(x * sx)), min(h - 1, int(y * sy)))


def wait_pixel(b, name, x, y, colour, seconds, what):
    end = time.time() + seconds
    last = None
    while time.time() < end:
        last = shot(b, name)(x, y)
        if distance(last, colour) < NEAR:
            return
        b.pump(0.3)
    raise AssertionError("%s: the pixel at %d,%d is %s, not near %s (see %s/%s.png)" % (what, x, y, last, colour, PICTURES, name))


def start(b, url):
    b.go(url)
    b.wait_for("window.gsTimes && gsTimes.firstFrame", 60, "the first frame")


def canvas_size(b):
    return b.eval("[document.getElementById('canvas').width, document.getElementById('canvas').height]")


def to_the_menu(b):
    """Consent (yes), the welcome panel, then the menu, in landscape."""
    wait_pixel(b, "1-consent", 360, 286, ACCEPT_GREEN, 20, "the consent popup")
    b.tap(360, 286)
    wait_pixel(b, "2-welcome", 457, 197, PLAY_ORANGE, 20, "the welcome panel")
    b.tap(457, 197)
    wait_pixel(b, "3-menu", 457, 122, PLAY_ORANGE, 20, "the menu's Play button")


def case_play():
    with Site() as site:
        b = cdp.Browser()
        try:
            start(b, site.url)
            # Upright: the canvas fills the phone's screen at its pixel ratio.
            assert canvas_size(b) == [1082, 2402], canvas_size(b)
            shot(b, "0-upright")
            # Turned to landscape: the canvas follows.
            b.screen(915, 412)
            b.wait_for("document.getElementById('canvas').width == 2402", 10, "the canvas in landscape")
            assert canvas_size(b) == [2402, 1082], canvas_size(b)
            to_the_menu(b)
            b.tap(457, 122)
            b.wait_console("Enable Player 1", 60)
            # On the Attack disc, below and right of its claws.
            wait_pixel(b, "4-level", 850, 345, ATTACK_RED, 20, "the Attack button")
            before = shot(b, "4-level")
            assert b.eval(AUDIO_STATES) == "running", "the sound is not running in the level: " + b.eval(AUDIO_STATES)
            # One finger drags the stick up and holds it: the monster walks towards the base.
            b.touch("touchStart", [(0, (103, 309))])
            for i in range(1, 6):
                b.touch("touchMove", [(0, (103, 309 - 9 * i))])
                b.pump(0.05)
            b.pump(1.5)
            walked = shot(b, "5-walking")
            changed = sum(distance(before(x, y), walked(x, y)) for x, y in WALK_GRID) / len(WALK_GRID)
            assert changed > 8, "the view did not change while the stick was held (%.1f)" % changed
            # A second finger presses Attack while the first still holds the stick.
            b.touch("touchStart", [(0, (103, 264)), (1, (850, 345))])
            b.pump(0.3)
            pressed = shot(b, "6-stick-and-attack")(850, 345)
            assert distance(pressed, ATTACK_RED) > 40 and sum(pressed) < sum(ATTACK_RED), \
                "the Attack button does not show pressed under the second finger: %s" % (pressed,)
            b.touch("touchEnd", [(0, (103, 264))])  # the second finger lifts, the first stays
            b.pump(0.3)
            b.touch("touchEnd", [])
            b.pump(0.5)
            shot(b, "7-released")
            # Pause: the pause panel covers the level and game time stands still.
            # The page hidden (another tab in front) pauses the game as its pause button does.
            saves = b.eval("Module.gsSaves || 0")
            other = b.call("Target.createTarget", url="about:blank")["targetId"]
            b.pump(1.0)
            b.call("Target.closeTarget", targetId=other)
            b.call("Page.bringToFront")
            wait_pixel(b, "8-paused-when-hidden", 385, 177, PLAY_ORANGE, 10, "the pause panel after the page was hidden")
            assert b.eval("Module.gsSaves || 0") > saves or b.eval("!!Module.gsSaving"), "hiding the page saved nothing"
            # A phone's browser may suspend the page's sound while it is away and leave it so: the
            # next touch (here Resume) starts it again.
            b.eval("Object.values(AL.contexts).forEach(c => c.audioCtx.suspend())")
            b.wait_for(AUDIO_STATES + " == 'suspended'", 5, "the sound suspended")
            b.tap(385, 177)  # Resume
            b.wait_for(AUDIO_STATES + " == 'running'", 5, "the sound running again after a touch")
            b.pump(1.0)
            assert distance(shot(b, "9-resumed")(385, 177), PLAY_ORANGE) > NEAR, "Resume left the pause panel up"
            b.tap(883, 31)  # the pause button
            wait_pixel(b, "10-paused", 385, 177, PLAY_ORANGE, 10, "the pause panel's Resume button")
            # Share: the picture of the screen goes to the Web Share API where the browser takes files,
            # else it is downloaded (headless Chromium shares no files: a download).
            downloads = tempfile.mkdtemp(prefix="gigastomp-downloads-")
            b.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads, eventsEnabled=True)
            can_share = b.eval("!!(navigator.canShare && navigator.canShare({files: [new File([''], 'a.png', {type: 'image/png'})]}))")
            b.tap(457, 331)
            b.wait_console("Share", 10)
            if not can_share:
                end = time.time() + 20
                while time.time() < end and not [f for f in os.listdir(downloads) if f.endswith(".png")]:
                    b.pump(0.3)
                got = [f for f in os.listdir(downloads) if f.endswith(".png")]
                assert got, "no picture downloaded; console:\n" + "\n".join(b.console[-15:])
                w, h, _ = cdp.read_png_size(os.path.join(downloads, got[0]))
                assert (w, h) == (2402, 1082), (w, h)
                import shutil
                shutil.copy(os.path.join(downloads, got[0]), os.path.join(PICTURES, "10-shared.png"))
            assert b.eval("Module.gsSaves > 0"), "the store was never saved to IndexedDB"
        finally:
            b.close()


def case_reload():
    with Site() as site:
        profile = tempfile.mkdtemp(prefix="gigastomp-chromium-")
        b = cdp.Browser(profile=profile, width=915, height=412)
        try:
            start(b, site.url)
            assert b.console_has("show consent value   True"), "a fresh store asks for consent"
            to_the_menu(b)
            b.wait_for("Module.gsSaves > 0 && !Module.gsSaving", 10, "the store saved to IndexedDB")
            b.console.clear()
            b.call("Page.reload")
            b.wait_for("window.gsTimes && gsTimes.firstFrame", 60, "the first frame after the reload")
            b.pump(2)
            assert b.console_has("show consent value   False"), "\n".join(b.console[:20])
            px = shot(b, "11-after-reload")(360, 286)
            assert distance(px, ACCEPT_GREEN) > NEAR, "the consent popup is shown again"
        finally:
            b.close()
            import shutil
            shutil.rmtree(profile, ignore_errors=True)


def case_offline():
    with Site() as site:
        b = cdp.Browser(width=915, height=412)
        try:
            start(b, site.url)
            b.wait_for("navigator.serviceWorker.ready.then(r => !!r.active && r.active.state == 'activated')", 60,
                       "the service worker")
            b.wait_for("caches.keys().then(k => k.some(n => n.startsWith('gigastomp-')))", 30, "the offline copy")
            b.offline(True)
            b.console.clear()
            b.call("Page.reload")
            b.wait_for("window.gsTimes && gsTimes.firstFrame", 60, "the first frame offline")
            wait_pixel(b, "12-offline", 360, 286, ACCEPT_GREEN, 20, "the consent popup offline")
        finally:
            b.close()


def case_autoplay():
    with Site() as site:
        b = cdp.Browser(width=915, height=412)
        try:
            b.go(site.url + "?autoplay&seed=1")
            b.wait_console("outcome: won and quit", 240)
            b.wait_for("Module.gsEnded === 0", 30, "the run's exit code 0")
        finally:
            b.close()


def case_quit():
    """The quit popup's link opens in a new tab; Yes shows the thanks page; Play again starts over."""
    with Site() as site:
        b = cdp.Browser(width=915, height=412)
        try:
            start(b, site.url)
            to_the_menu(b)
            b.tap(648, 385)  # Quit
            wait_pixel(b, "13-quit-popup", 340, 290, PLAY_ORANGE, 10, "the quit popup's Yes")
            tabs = len([t for t in b.call("Target.getTargets")["targetInfos"] if t["type"] == "page"])
            # The cross-promoted game's link. The new tab takes the front, and the page that opened it
            # acknowledges the finger's release only once it is shown again.
            b.touch("touchStart", [(0, (457, 221))])
            b.pump(0.08)
            b.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
            b.pump(1)
            b.call("Page.bringToFront")
            b.wait_console("Opening link: ", 10)
            b.pump(1)
            now = len([t for t in b.call("Target.getTargets")["targetInfos"] if t["type"] == "page"])
            assert now == tabs + 1, "the link opened no new tab (%d pages, %d before)" % (now, tabs)
            b.tap(388, 290)  # Yes
            b.wait_for("!document.getElementById('thanks').hidden", 10, "the thanks page")
            shot(b, "14-thanks")
            assert b.eval("Module.gsEnded") == 0
            b.console.clear()
            b.eval("document.getElementById('again').click()")
            b.pump(1)
            b.wait_for("window.gsTimes && gsTimes.firstFrame", 60, "the game again after Play again")
        finally:
            b.close()


# A standard-mapping pad of the page's own, in place of the browser's (which has none headless):
# the page reads navigator.getGamepads() each frame, and the test moves its stick and presses its
# buttons through window.gsPad.
FAKE_PAD = """
window.gsPad = {id: "Test pad (STANDARD GAMEPAD)", index: 0, connected: true, mapping: "standard",
                timestamp: 0, axes: [0, 0, 0, 0],
                buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}))};
window.gsPadSet = (axes, pressed) => {
  gsPad.axes = axes.slice();
  gsPad.buttons.forEach((b, i) => { b.pressed = b.touched = pressed.includes(i); b.value = b.pressed ? 1 : 0; });
  gsPad.timestamp = performance.now();
};
navigator.getGamepads = () => [window.gsPad, null, null, null];
"""


def case_gamepad():
    """The left stick walks the monster (not inside its dead zone, and it stops when let go); A attacks:
    the first base's buildings or soldiers break."""
    with Site() as site:
        b = cdp.Browser(width=915, height=412)
        try:
            b.call("Page.addScriptToEvaluateOnNewDocument", source=FAKE_PAD)
            start(b, site.url)
            to_the_menu(b)
            b.tap(457, 122)
            b.wait_console("Enable Player 1", 60)
            wait_pixel(b, "20-pad-level", 850, 345, ATTACK_RED, 20, "the Attack button")
            b.pump(1)

            def change(a, c):
                return sum(distance(a(x, y), c(x, y)) for x, y in WALK_GRID) / len(WALK_GRID)

            def held(name, axes, seconds):
                b.eval("gsPadSet(%s, [])" % (axes,))
                before = shot(b, name + "-before")
                b.pump(seconds)
                return change(before, shot(b, name))

            still = held("21-pad-dead-zone", [0, -0.15, 0, 0], 1.5)
            walked = held("22-pad-walking", [0, -1, 0, 0], 1.5)
            assert walked > 8 and walked > 3 * still, \
                "the stick up walked no further than the stick in its dead zone (%.1f, %.1f)" % (walked, still)
            b.eval("gsPadSet([0, 0, 0, 0], [])")
            b.pump(1)
            stopped = held("23-pad-let-go", [0, 0, 0, 0], 1.5)
            assert stopped * 3 < walked, "the monster went on after the stick was let go (%.1f, walking %.1f)" % (stopped, walked)
            # On to the first base's buildings, pressed against them; nothing breaks until A attacks.
            b.eval("gsPadSet([0, -1, 0, 0], [])")
            b.pump(3)
            broke = lambda: b.console_has("Exploded /Explod_Object/Base1/") or b.console_has("Base1_Soldier")
            assert not b.console_has("Exploded ") and not b.console_has(" died"), \
                "something broke before A was pressed:\n" + "\n".join(b.console[-10:])
            end = time.time() + 20
            while time.time() < end and not broke():
                b.eval("gsPadSet([0, -1, 0, 0], [0])")
                b.pump(0.2)
                b.eval("gsPadSet([0, -1, 0, 0], [])")
                b.pump(0.8)
            shot(b, "24-pad-attacked")
            assert broke(), \
                "A attacked nothing at the first base:\n" + "\n".join(b.console[-15:])
        finally:
            b.close()


CASES = {"play": case_play, "gamepad": case_gamepad, "quit": case_quit, "reload": case_reload, "offline": case_offline, "autoplay": case_autoplay}

if __name__ == "__main__":
    SITE = os.path.abspath(sys.argv[1])
    CASE = sys.argv[2]
    PICTURES = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="gigastomp-web-pictures-")
    os.makedirs(PICTURES, exist_ok=True)
    CASES[CASE]()
    print("browser_test %s: passed (pictures in %s)" % (CASE, PICTURES))
