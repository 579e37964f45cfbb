"""The settings window, opened from the tray menu: edit a WEB sector, save, and see the wheel
change; a second menu command brings back the one window; the close box keeps an edit live but
leaves the file alone; "Reset Default" and a save put the defaults back for the later scenarios.

run() works in the first start (96 DPI) and records the window's size and the ink of the
control texts; run_scaled() opens the window in the 144-DPI start and compares.
"""

import os
import re
import subprocess
import time

import e2e_actions
import e2e_controls

TITLE = "Tarvix Tool Pro - Pengaturan Wheel"
NEW_LABEL = "Kode"
LIVE_LABEL = "Tonton Video"
GITHUB, YOUTUBE = 2, 0                  # sector indices on the WEB layer

# Controls whose text must show whole, by their text; the inset (at 96 DPI) keeps a button's
# border out of the text's ink.
TEXT_CONTROLS = [
    ("list caption", "STATIC", "Daftar Sektor Wheel (Maksimal 8 Sektor per Layer):", 0),
    ("label caption", "STATIC", "Nama / Label:", 0),
    ("target caption", "STATIC", "URL / Target:", 0),
    ("add button", "BUTTON", "+ Tambah / Update", 4),
    ("delete button", "BUTTON", "- Hapus Sektor", 4),
    ("reset button", "BUTTON", "Reset Default", 4),
    # The stored text keeps the doubled ampersand that shows as one.
    ("save button", "BUTTON", "Simpan && Terapkan", 4),
]
BASE = {}                               # what run() saw at 96 DPI, for run_scaled()


def window_rect():
    """(x, y, width, height) of the settings window on the screen, or None; and how many there are."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", TITLE],
                         capture_output=True, text=True).stdout.split()
    if not ids:
        return None, 0
    info = subprocess.run(["xwininfo", "-id", ids[0]], capture_output=True, text=True).stdout
    v = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(":")
        v[key] = value.strip()
    try:
        rect = (int(v["Absolute upper-left X"]), int(v["Absolute upper-left Y"]), int(v["Width"]), int(v["Height"]))
    except (KeyError, ValueError):
        return None, len(ids)
    return rect, len(ids)


class Window:
    """The open window: its outer rectangle, its controls' rectangles (from the window itself)
    and the DPI scale."""

    def __init__(self, e, rect, scale):
        self.e, self.rect, self.scale = e, rect, scale
        self.hwnd = None
        self.controls = {}

    def locate(self):
        """Finds the controls; false until the window has them all."""
        window = e2e_controls.top_window("^" + re.escape(TITLE) + "$")
        if window is None:
            return False
        shown = [c for c in e2e_controls.children(window.hwnd) if c.visible]
        found = {}
        for name, cls, text, _ in TEXT_CONTROLS:
            hits = [c for c in shown if c.cls.upper() == cls and c.text == text]
            if hits:
                found[name] = hits[0]
        edits = [c for c in shown if c.cls.upper() == "EDIT"]
        lists = [c for c in shown if c.cls.upper() == "LISTBOX"]
        if len(found) < len(TEXT_CONTROLS) or len(edits) < 2 or not lists:
            return False
        # Created in this order: the label field, then the target field.
        found["label field"], found["target field"] = edits[0], edits[1]
        found["list"] = lists[0]
        self.hwnd = window.hwnd
        self.controls = found
        return True

    def click(self, name):
        self.e.xdo("mousemove", *e2e_controls.centre(self.controls[name].rect), "click", 1)

    def list_line(self, i):
        """Screen point of list line i (from 0), from the list box's own line height."""
        rows = e2e_controls.listbox_rows(self.controls["list"].hwnd)
        if rows is None:
            return e2e_controls.centre(self.controls["list"].rect)
        _, top, height, client = rows
        return client[0] + 40, client[1] + (i - top) * height + height // 2

    def click_line(self, i):
        self.e.xdo("mousemove", *self.list_line(i), "click", 1)

    def ink(self, shot, name, inset=4):
        """Bounding box, in screen pixels, of the dark text inside a control, and whether it keeps
        clear of the control's right and bottom edges (text cut by the control would reach them)."""
        inset = round(inset * self.scale)
        x0, y0, x1, y1 = self.controls[name].rect
        xs, ys = [], []
        for py in range(y0 + inset, y1 - inset):
            for px in range(x0 + inset, x1 - inset):
                if sum(shot.px(px, py)) < 300:
                    xs.append(px)
                    ys.append(py)
        if not xs:
            return None, False
        box = (min(xs), min(ys), max(xs), max(ys))
        return box, box[2] < x1 - inset - 2 and box[3] < y1 - inset - 1

    def field_filled(self, shot):
        return self.ink(shot, "label field")[0] is not None

    def inks(self, shot):
        return {name: self.ink(shot, name, inset) for name, _, _, inset in TEXT_CONTROLS}

    def close(self):
        box = e2e_controls.close_box(self.hwnd)
        if box:
            self.e.xdo("mousemove", *e2e_controls.centre(box), "click", 1)
        return box is not None


def config_path(e):
    _, home = e.users_dir()
    return os.path.join(home, "AppData", "Roaming", "TarvixTool", "config.ini")


def read_config(e):
    try:
        with open(config_path(e), "rb") as f:
            return f.read()
    except OSError:
        return b""


def open_from_menu(e, icon_box):
    """Chooses "Pengaturan Wheel (Settings)" in the tray menu; true when the entry lit up."""
    ok, _, shot, box = e.open_tray_menu(icon_box)
    if not ok:
        return False
    lit = e.point_at_menu_row(box, shot, e.tray_menu_row(shot, box, e2e_controls.TRAY_MENU[0]))
    e.xdo("click", 1)
    return lit


def wait_window(e, scale):
    """The window once it is drawn with its list, or None."""
    rect = e.poll(lambda: window_rect()[0])
    if not rect:
        return None
    w = Window(e, rect, scale)
    if not e.poll(w.locate):
        return None
    # Drawn once the list shows white below its five lines.
    l, _, r, b = w.controls["list"].rect
    ok, _ = e.wait_for(lambda s: all(min(s.px(x, b - round(8 * scale))) >= 250 for x in range(l + 8, r - 30, 10)))
    return w if ok else None


def focus(e, w):
    # Without a window manager key presses go to the X window that last had the focus.
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", TITLE],
                         capture_output=True, text=True).stdout.split()
    if ids:
        subprocess.run(["xdotool", "windowfocus", "--sync", ids[0]], timeout=5, check=False)


def type_label(e, w, text):
    """Replaces the label field's text (its end, then back over it) with text."""
    focus(e, w)
    w.click("label field")
    e.xdo("key", "End")
    e.xdo("key", "--repeat", "40", "BackSpace")
    e.xdo("type", "--delay", "20", text)


def web_label_areas(e, log):
    """Screenshot pixels of the five WEB label boxes of a wheel opened at (512, 384)."""
    wheel, _, ok, shot = e.open_wheel(8, 512, 384, log)
    e.xdo("click", 4)
    ok2, shot = e.wait_for(lambda s: not wheel.dots(s, "right"))
    wheel.move(10, 90)
    ok3, shot = e.wait_for(lambda s: not wheel.centre(s, e.CENTRE_HOVER_FILL) and not wheel.sectors_dark(s, 5))
    areas = []
    for j in range(5):
        ax, ay = e.polar(97.5, (j + 0.5) * 72)
        x0, y0 = wheel.screen(ax - 48, ay + 1)
        x1, y1 = wheel.screen(ax + 48, ay + 23)
        areas.append([shot.px(x, y) for y in range(y0, y1) for x in range(x0, x1)])
    e.xdo("mouseup", 8)
    e.wait_for(wheel.gone)
    return ok and ok2 and ok3, areas


def changed_labels(before, after):
    return [j for j in range(5) if sum(1 for a, b in zip(before[j], after[j]) if a != b) > 10]


def run(e, log, icon_box):
    R = e.R
    if icon_box is None:
        R.check("settings: the tray icon is there to click", False)
        return
    e2e_actions.dismiss_balloon(e)
    seen_ok, before_areas = web_label_areas(e, log)
    original = read_config(e)

    lit = open_from_menu(e, icon_box)
    w = wait_window(e, 1.0)
    shot = e.grab()
    if not R.check("settings: the menu entry opens the window with its list", lit and w is not None,
                   f"lit: {lit}, window: {window_rect()}", shot):
        return
    BASE["size"] = w.rect[2:]
    BASE["ink"] = w.inks(shot)
    cut = [n for n, (box, clear) in BASE["ink"].items() if box is None or not clear]
    R.check(f"settings: the window is 575 x 550 at 96 DPI and every control's text shows whole",
            w.rect[2:] == (575, 550) and not cut, f"size {w.rect[2:]}, cut or missing: {cut}", shot)
    shot.save("settings-96dpi")
    print(f"      settings window at {w.rect} (x, y, width, height)", flush=True)
    BASE["shot"] = shot
    BASE["rect"] = w.rect

    # Line 3 of the list opened on the web tab is GitHub; a new label for it, then save.
    focus(e, w)
    w.click_line(GITHUB)
    filled, _ = e.wait_for(w.field_filled)
    type_label(e, w, NEW_LABEL)
    w.click("add button")
    time.sleep(0.3)
    # A balloon of an earlier step may still rise late; the save's own must be a new one.
    e2e_actions.dismiss_balloon(e)
    had_balloon = e2e_actions.balloon_box(e)
    w.click("save button")
    gone = e.poll(lambda: window_rect()[0] is None)
    saved = e.poll(lambda: b"Label_2=" + NEW_LABEL.encode() + b"\r\n" in read_config(e))
    data = read_config(e)
    web = data[data.find(b"[PAGE1]"):]
    R.check("settings: a selected WEB line with a new label, Tambah / Update, then Simpan & Terapkan: config.ini "
            "holds the label (target kept) on the web layer and the window closes",
            filled and saved and gone and b"Label_2=" + NEW_LABEL.encode() + b"\r\nTarget_2=https://github.com/\r\n"
            in web and data.count(b"Label_") == original.count(b"Label_"),
            f"filled: {filled}, gone: {gone}, file: {data!r}", e.grab())
    box = e.poll(lambda: e2e_actions.balloon_box(e) not in (None, had_balloon) and e2e_actions.balloon_box(e))
    R.check("settings: the save shows a balloon from the tray", bool(box),
            f"box {box}, before {had_balloon}", e.grab())
    e2e_actions.dismiss_balloon(e)
    ok, after_areas = web_label_areas(e, log)
    R.check("settings: the next M4 press shows the new label on the WEB layer (only that sector's label changed)",
            seen_ok and ok and changed_labels(before_areas, after_areas) == [GITHUB],
            f"changed label boxes: {changed_labels(before_areas, after_areas)}", e.grab())

    # Twice from the menu: one window.
    mark = log.mark()
    open_from_menu(e, icon_box)
    w = wait_window(e, 1.0)
    open_from_menu(e, icon_box)
    time.sleep(1.0)
    rect, count = window_rect()
    opened = sum(1 for l in log.since(mark) if l.startswith("OpenSettingsWindow: opened"))
    R.check("settings: choosing the menu command twice leaves one window", w is not None and count == 1 and
            opened == 1, f"windows: {count}, openings logged: {opened}", e.grab())
    if w is None:
        return

    # An edit closed with the close box: live at once, the file untouched.
    saved_bytes = read_config(e)
    focus(e, w)
    w.click_line(YOUTUBE)
    e.wait_for(w.field_filled)
    type_label(e, w, LIVE_LABEL)
    w.click("add button")
    time.sleep(0.3)
    w.close()
    gone = e.poll(lambda: window_rect()[0] is None)
    ok, live_areas = web_label_areas(e, log)
    R.check("settings: the close box closes the window; the edit is on the wheel at once, config.ini unchanged",
            gone and ok and read_config(e) == saved_bytes and changed_labels(after_areas, live_areas) == [YOUTUBE],
            f"gone: {gone}, file unchanged: {read_config(e) == saved_bytes}, "
            f"changed label boxes: {changed_labels(after_areas, live_areas)}", e.grab())

    opened, back = reset_defaults(e, icon_box)
    R.check("settings: Reset Default, confirmed, then Simpan & Terapkan writes the default sectors again",
            opened and back, f"file: {read_config(e)!r}", e.grab())


def reset_defaults(e, icon_box):
    """"Reset Default" (the question's default button is Yes), then save: the file is as at start.
    Whether the window opened, and whether the file holds the defaults."""
    open_from_menu(e, icon_box)
    w = wait_window(e, 1.0)
    if w is not None:
        focus(e, w)
        w.click("reset button")
        asked = e.poll(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Konfirmasi"],
                                              capture_output=True, text=True).stdout.strip())
        if asked:
            subprocess.run(["xdotool", "windowfocus", "--sync", asked.split()[0]], timeout=5, check=False)
            e.xdo("key", "Return")
        time.sleep(0.5)
        w.click("save button")
    back = e.poll(lambda: read_config(e) == e.DEFAULT_CONFIG)
    e.poll(lambda: e2e_actions.balloon_box(e), timeout=3)
    e2e_actions.dismiss_balloon(e)
    return w is not None, back


def run_scaled(e, log, env):
    """In the 144-DPI start: the window is 1.5 times as large and no text is cut."""
    R = e.R
    shot = e.grab()
    icon_box = e.tray_icon_box(shot)
    lit = icon_box is not None and open_from_menu(e, icon_box)
    w = wait_window(e, 1.5)
    shot = e.grab()
    if not R.check("144 DPI: the settings window opens from the tray menu", lit and w is not None,
                   f"window: {window_rect()}", shot):
        return
    base = BASE.get("size")
    size = w.rect[2:]
    ratio = (size[0] / base[0], size[1] / base[1]) if base else (0, 0)
    R.check(f"144 DPI: the settings window is 1.5 times as large ({size}, {base} at 96 DPI)",
            all(abs(r - 1.5) <= 0.02 for r in ratio), f"ratios {ratio}", shot)
    shot.save("settings-144dpi")
    bad = []
    for name, (box, clear) in w.inks(shot).items():
        old = BASE.get("ink", {}).get(name, (None, False))[0]
        if box is None or not clear:
            bad.append((name, "cut" if box else "no text"))
            continue
        if old:
            grow = (box[2] - box[0]) / max(1, old[2] - old[0])
            if not 1.25 <= grow <= 1.75:
                bad.append((name, f"text {grow:.2f} times as wide as at 96 DPI"))
    R.check("144 DPI: every control's text shows whole, about 1.5 times as wide as at 96 DPI", not bad, e.fmt(bad, 7),
            shot)
    w.close()
    R.check("144 DPI: the close box closes the settings window", e.poll(lambda: window_rect()[0] is None), "",
            e.grab())
