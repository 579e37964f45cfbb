"""The side buttons stay the user's, on a start of the program of its own.

A window program of the tests (recorder.c) records the side-button messages it receives. A tap
of M4 over it reaches it as one click and runs nothing; a hold opens the wheel and reaches it not
at all; full screen, or with its program in ExcludedApps, both reach it and no wheel opens.
Small scroll steps flip the layer once per notch; a resume broadcast and a session unlock install the
hook anew; a log of 1.1 MiB moves aside whole at start-up; the settings window works from the keyboard.

run(e, env) expects no copy of the program running and leaves none behind.
"""

import os
import re
import shutil
import subprocess
import time

import e2e_controls
import e2e_settings

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "recorder.c")
RECORDER = "Tarvix Recorder"
OLD_LOG_LINE = "[2026-01-02 09:05:03.007] an earlier run's line\r\n"
HOLD_S = 0.6  # well past the 250 ms of a tap


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class Recorder:
    def __init__(self, e, env, exe, full=False):
        self.e = e
        self.path = os.path.join(e.OUT, "recorder-full.txt" if full else "recorder.txt")
        if os.path.exists(self.path):
            os.remove(self.path)
        self.proc = subprocess.Popen(["wine", exe, windows_path(self.path)] + (["fullscreen"] if full else []),
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.ready = e.poll(lambda: "ready" in self.text() and e2e_controls.top_window("^" + RECORDER + "$"),
                            timeout=20)

    def text(self):
        try:
            with open(self.path) as f:
                return f.read().splitlines()
        except OSError:
            return []

    def buttons(self):
        return [l for l in self.text() if l.startswith(("down", "up"))]

    def sync(self, x, y):
        """A left click on it: the window gets its input in order, so what came before is in."""
        n = self.text().count("left")
        self.e.xdo("mousemove", x, y, "click", 1)
        return self.e.poll(lambda: self.text().count("left") > n)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def wheel_shown():
    return e2e_controls.top_window(cls="TarvixWheelClass") is not None


def ran_something(lines):
    return [l for l in lines if l.startswith(("Execute", "Web Launcher", "DispatchWheelSelection"))]


def tap_and_hold(e, log, rec, x, y, name, reaches):
    """A tap, then a hold, of M4 at (x, y) over the recorder."""
    R = e.R
    e.xdo("mousemove", x, y)
    rec.sync(x, y)
    before = len(rec.buttons())
    mark = log.mark()
    e.xdo("click", 8)
    synced = rec.sync(x, y)
    got = rec.buttons()[before:]
    lines = log.since(mark)
    if reaches:
        ok = got == ["down 1", "up 1"] and not any("WM_APP_OPENWHEEL" in l for l in lines)
    else:
        ok = (got == ["down 1", "up 1"] and "appcommand 1" in rec.text()
              and any(re.match(r"Tap: XBUTTON1 released after \d+ ms, given back as a click$", l) for l in lines)
              and not ran_something(lines))
    R.check(f"side buttons, {name}: a tap of M4 " + ("reaches it untouched and no wheel opens" if reaches else
            "gives it one XBUTTON1 down and up (and the browser-back command) and runs no sector"),
            synced and ok and not wheel_shown(), f"recorded {got}, log {lines[-6:]}", e.grab())

    before = len(rec.buttons())
    mark = log.mark()
    start = time.time()
    e.xdo("mousedown", 8)
    shown = e.poll(wheel_shown, timeout=3)
    e.poll(lambda: time.time() - start > HOLD_S, timeout=3)
    e.xdo("mouseup", 8)
    gone = e.poll(lambda: not wheel_shown())
    synced = rec.sync(x, y)
    got = rec.buttons()[before:]
    lines = log.since(mark)
    if reaches:
        ok = not shown and got == ["down 1", "up 1"] and not any("WM_APP_OPENWHEEL" in l for l in lines)
    else:
        ok = shown and gone and got == [] and not any(l.startswith("Tap:") for l in lines)
    R.check(f"side buttons, {name}: a hold of M4 " + ("reaches it too, no wheel opens" if reaches else
            "opens the wheel and gives it nothing"), synced and ok,
            f"wheel shown: {shown}, gone: {gone}, recorded {got}, log {lines[-6:]}", e.grab())


def scroll_steps(e, log, exe, env):
    """Steps of delta 12 through SendInput while the wheel is open: five leave MEDIA, ten show WEB."""
    R = e.R
    wheel, _, opened, shot = e.open_wheel(8, 512, 384, log)
    layers = []
    for _ in range(2):
        subprocess.run(["wine", exe, "scroll", "5", "12"], env=env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Each step is handled before the next settles; the wheel is drawn again only on a flip.
        ok, shot = e.wait_for(lambda s: not wheel.dots(s, "right"), timeout=1.5)
        layers.append("WEB" if ok else "MEDIA")
    e.xdo("mouseup", 8)
    e.poll(lambda: not wheel_shown())
    R.check("side buttons: ten scroll steps of delta 12 flip the layer once (after five still MEDIA, after ten WEB)",
            opened and layers == ["MEDIA", "WEB"], f"opened: {opened}, layers: {layers}", shot)


# What the helper sends, what the program is told by it, and the reason its log line gives.
REINSTALLS = [("resume", "a resume broadcast", "a resume from sleep"),
              ("unlock", "a session unlock", "a session unlock")]


def reinstalls(e, log, exe, env):
    R = e.R
    for command, name, reason in REINSTALLS:
        mark = log.mark()
        sent = subprocess.run(["wine", exe, command], env=env, timeout=30, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0
        again = e.poll(lambda: f"MouseHook: installed anew after {reason}" in log.since(mark))
        e.xdo("mousemove", 600, 400)
        e.xdo("mousedown", 8)
        shown = e.poll(wheel_shown, timeout=3)
        e.xdo("mouseup", 8)
        e.poll(lambda: not wheel_shown())
        R.check(f"side buttons: after {name} the hook is installed anew (one log line) and the wheel still opens",
                sent and again and shown and sum(1 for l in log.since(mark) if l.startswith("MouseHook:")) == 1,
                f"sent: {sent}, log: {log.since(mark)[-5:]}, wheel shown: {shown}", e.grab())


def keyboard_settings(e, icon_box):
    """Ctrl+Tab to MEDIA, Tab to the list, Home, Tab to the label, type; Tab to the add button,
    Space; Tab on to the excluded programs, type; Enter saves. Esc closes a second opening."""
    R = e.R
    before = e2e_settings.read_config(e)
    lit = e2e_settings.open_from_menu(e, icon_box)
    w = e2e_settings.wait_window(e, 1.0)
    if not R.check("settings by keyboard: the window opens", lit and w is not None, "", e.grab()):
        return False
    e2e_settings.focus(e, w)
    e.xdo("key", "ctrl+Tab")
    e.xdo("key", "Tab", "Home")
    filled = e.wait_for(w.field_filled)[0]
    e.xdo("key", "Tab")
    e.xdo("type", "--delay", "20", "Gambar")
    e.xdo("key", "Tab", "Tab", "space")
    e.xdo("key", "Tab", "Tab", "Tab", "Tab", "Tab")
    e.xdo("type", "--delay", "20", "recorder.exe")
    e.xdo("key", "Return")
    gone = e.poll(lambda: e2e_settings.window_rect()[0] is None)
    saved = e.poll(lambda: b"ExcludedApps=recorder.exe\r\n" in e2e_settings.read_config(e))
    data = e2e_settings.read_config(e)
    media = data[data.find(b"[PAGE0]"):data.find(b"[PAGE1]")]
    R.check("settings by keyboard: Ctrl+Tab to MEDIA, Tab, Home, Tab, a typed label lands in the label field; "
            "Space on Tambah / Update, Tab to the excluded programs, Enter saves both and closes",
            filled and gone and saved and b"Label_0=Gambar\r\nTarget_0=action:format\r\n" in media
            and data.count(b"Label_") == before.count(b"Label_"), f"filled: {filled}, gone: {gone}, file {data!r}",
            e.grab())

    open_again = e2e_settings.open_from_menu(e, icon_box)
    w = e2e_settings.wait_window(e, 1.0)
    if w is not None:
        e2e_settings.focus(e, w)
        e.xdo("key", "Escape")
    closed = w is not None and e.poll(lambda: e2e_settings.window_rect()[0] is None)
    R.check("settings by keyboard: Esc closes the window as the close box does", open_again and closed, "", e.grab())
    return saved


def run(e, log, env):
    R = e.R
    exe = e2e_controls.build(e.OUT, SOURCE)
    # Left by an earlier run, one line short of 1.1 MiB whole lines.
    big = OLD_LOG_LINE * (1100 * 1024 // len(OLD_LOG_LINE) + 1)
    os.makedirs(os.path.dirname(log.path), exist_ok=True)
    if os.path.exists(log.path):  # the earlier starts' log stays readable after the run
        shutil.copyfile(log.path, os.path.join(e.OUT, "TarvixTool-before-side.log"))
    with open(log.path, "wb") as f:
        f.write(big.encode())
    program = subprocess.Popen(["wine", e.EXE], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    recorder = None
    try:
        e2e_controls.start(e.OUT, env)
        started, shot = e.wait_for(lambda s: e.tray_icon_box(s) is not None, timeout=30)
        icon_box = e.tray_icon_box(shot)
        moved = e.poll(lambda: os.path.exists(log.path + ".1"))
        old = open(log.path + ".1", "rb").read() if moved else b""
        R.check("side buttons: at start-up a 1.1 MiB log moves whole to TarvixTool.log.1 and the new log starts small",
                started and old == big.encode() and len(log.raw()) < 64 * 1024,
                f"moved: {moved}, old {len(old)} of {len(big)} bytes, new log {len(log.raw())} bytes", shot)
        e.poll(lambda: any(l.startswith("SaveWheelConfig") for l in log.since(0)), timeout=5)

        recorder = Recorder(e, env, exe, full=True)
        if R.check("side buttons: the recorder covers the whole screen", bool(recorder.ready)):
            tap_and_hold(e, log, recorder, 512, 384, "full screen", reaches=True)
        recorder.stop()
        recorder = Recorder(e, env, exe)
        if R.check("side buttons: the recorder window opens", bool(recorder.ready)):
            tap_and_hold(e, log, recorder, 350, 300, "a plain window", reaches=False)
        scroll_steps(e, log, exe, env)
        reinstalls(e, log, exe, env)
        if icon_box is not None and keyboard_settings(e, icon_box) and recorder.ready:
            tap_and_hold(e, log, recorder, 350, 300, "its program in ExcludedApps", reaches=True)
    finally:
        if recorder is not None:
            recorder.stop()
        if program.poll() is None:
            program.kill()
            program.wait(timeout=10)
        e2e_controls.stop()
