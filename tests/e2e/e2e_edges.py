"""The wheel pressed where it does not fit around the press (at the screen's right edge, in a corner,
just above the taskbar), and pickers opened through the wheel one after another.

run() belongs to the first start (96 DPI), run_scaled() to the second (144 DPI). e is the e2e module.
At each place the wheel must lie whole on the screen with its centre moved off the press, each of the five
sectors must light when aimed at and run when released on (the WEB sectors: their URLs reach the
browser stand-in). The pickers must take typed text without the harness touching the X focus: a
typed path is what the action then works on, so its output proves where the keys went.
"""

import os
import re
import subprocess

import e2e_actions
import e2e_dpi

STEP1 = re.compile(r"Step 1: Reset UI state, SetWindowPos at centre \((-?\d+),(-?\d+)\) "
                   r"for the press at \((-?\d+),(-?\d+)\)")
WEB_URLS = ["https://www.youtube.com/", "https://www.netflix.com/", "https://github.com/",
            "https://chatgpt.com/", "https://www.google.com/"]
EDGES_WIN = "C:\\edges"
# Actions whose picker opens from the wheel, each with what its output is called in the log.
PICKS = [(e2e_actions.COMPRESS, "  Compress success -> "), (e2e_actions.FORMAT_JPG, "  Convert success -> "),
         (e2e_actions.IMAGE_TO_PDF, "ExecutePdf: Finished successfully."), (e2e_actions.FORMAT_WEBP, "  Convert success -> "),
         ([(5, 0), (4, 0)], "  Convert success -> ")]


def taskbar_top(e, shot):
    """The first row of the taskbar: the bottom rows that differ from the desktop in the middle column."""
    desktop = shot.px(e.SCREEN_W // 2, e.SCREEN_H // 2)
    y = e.SCREEN_H - 1
    while y > e.SCREEN_H // 2 and not e.close(shot.px(e.SCREEN_W // 2, y), desktop, 6):
        y -= 1
    return y + 1


def pointer():
    out = subprocess.run(["xdotool", "getmouselocation"], capture_output=True, text=True).stdout
    v = dict(f.split(":", 1) for f in out.split() if ":" in f)
    return int(v.get("x", -1)), int(v.get("y", -1))


def placed(e, log, mark):
    """(centre, press) of the opening logged after mark, once its first step is there."""
    found = {}

    def step1():
        for line in log.since(mark):
            m = STEP1.match(line)
            if m:
                found["v"] = [int(g) for g in m.groups()]
                return True
        return False

    if not e.poll(step1):
        return None, None
    v = found["v"]
    return (v[0], v[1]), (v[2], v[3])


def open_at(e, log, press, wheel_class, scale):
    """Presses M4 at press; the wheel (at its logged centre) and whether it shows whole, or None."""
    e.xdo("mousemove", *press)
    e.poll(lambda: pointer() == press, timeout=2)
    background = e.grab()
    mark = log.mark()
    e.xdo("mousedown", 8)
    centre, logged_press = placed(e, log, mark)
    if centre is None:
        e.xdo("mouseup", 8)
        return None, "no opening in the log", None
    wheel = wheel_class(centre[0], centre[1], background)
    ok, shot = e.wait_for(lambda s: not wheel.main_wheel(s))
    return wheel, (ok, centre, logged_press), shot


def check_place(e, name, wheel, facts, shot, press, bottom, scale):
    ok, centre, logged_press = facts
    half = round(170 * scale)
    inside = (centre[0] - half >= 0 and centre[1] - half >= 0 and centre[0] + half <= e.SCREEN_W
              and centre[1] + half <= bottom)
    e.R.check(f"{name}: the wheel lies whole on the screen above the taskbar, all five sectors drawn",
              ok and inside and logged_press == press,
              f"centre {centre}, press {logged_press} (pressed at {press}), taskbar from y={bottom}, "
              f"{e.fmt(wheel.main_wheel(shot))}", shot)
    # The program brings the pointer to the centre (SetCursorPos). Wine refuses to move the X pointer
    # while the held side button's implicit grab belongs to another client (here the desktop's
    # process: "refusing to warp pointer ... without exclusive grab"), so the harness can only see
    # that the move was asked for; where the pointer really went is printed for the record.
    e.R.check(f"{name}: the wheel's centre moved off the press point, so the pointer is sent there",
              centre != press and logged_press == press, f"centre {centre}, press {logged_press}")
    print(f"      {name}: X pointer at {pointer()} after the opening (the centre is {centre})", flush=True)


def aim(e, wheel, k, r):
    """Aims at sector k of five, ending r from the centre. Two moves, and r must differ from where the
    pointer last rested: Wine merges motion events that come together, and a merged move that ends
    where the pointer already was is no move at all."""
    wheel.move(70, (k + 0.5) * 72)
    wheel.move(r, (k + 0.5) * 72)
    return e.wait_for(lambda s: not wheel.sector_hovered(s, 5, k))


def scenario_place(e, log, name, press, bottom, wheel_class, scale):
    """Five openings at press: sector k lights on MEDIA and on WEB and, released on, opens URL k."""
    lit_media, lit_web, ran, bad_shot = [], [], [], None
    for k in range(5):
        urls_before = e.read_urls()
        wheel, facts, shot = open_at(e, log, press, wheel_class, scale)
        if wheel is None:
            e.R.check(f"{name}: the wheel opens", False, facts)
            return
        if k == 0:
            check_place(e, name, wheel, facts, shot, press, bottom, scale)
        ok, shot = aim(e, wheel, k, 100)
        if ok:
            lit_media.append(k)
        else:
            bad_shot = shot
        e.xdo("click", 4)
        web, shot = e.wait_for(lambda s: not wheel.dots(s, "right"))
        ok, shot = aim(e, wheel, k, 120)
        if ok and web and not wheel.dots(shot, "right"):
            lit_web.append(k)
        else:
            bad_shot = shot
        e.xdo("mouseup", 8)
        e.wait_for(wheel.gone)
        if e.poll(lambda: e.read_urls() == urls_before + [WEB_URLS[k]], timeout=5):
            ran.append(k)
        else:
            # Whatever the release ran instead (a picker, a sub-wheel) must not stay for the next opening.
            e2e_actions.close_dialogs(e)
    e.R.check(f"{name}: each of the five sectors lights when aimed at, on MEDIA and on WEB",
              lit_media == list(range(5)) and lit_web == list(range(5)), f"MEDIA {lit_media}, WEB {lit_web}",
              bad_shot)
    e.R.check(f"{name}: each of the five WEB sectors runs when released on (its URL reaches the browser)",
              ran == list(range(5)), f"ran {ran}")


def places(e):
    shot = e.grab()
    bottom = taskbar_top(e, shot)
    return bottom, [("right edge", (e.SCREEN_W - 4, 300)), ("top-left corner", (3, 3)),
                    ("just above the taskbar", (500, bottom - 3))]


def scenario_pickers(e, log):
    """Ten pickers in a row through the wheel, each given a typed path and Enter, no focus help."""
    folder = os.path.join(e.PREFIX, "drive_c", "edges")
    os.makedirs(folder, exist_ok=True)
    subprocess.run(["convert", "-size", "64x48", "xc:#2050C0", os.path.join(folder, "pick.png")], check=True)
    took = []
    for i in range(10):
        hops, done_line = PICKS[i % len(PICKS)]
        files_before = set(os.listdir(folder))
        mark = e2e_actions.start_action(e, log, hops)
        if mark is None:
            break
        found = e.poll(lambda: e2e_actions.find_window(e2e_actions.IMAGE_PICKER))
        if not found:
            e.R.check(f"pickers: picker {i + 1} opens", False, "", e.grab())
            break
        d = e2e_actions.Dialog(e, e2e_actions.IMAGE_PICKER, found)
        e.wait_for(d.name_box_empty)
        # Straight to the keys: no windowfocus, no click into the box.
        e.xdo("type", "--delay", "12", EDGES_WIN + "\\pick.png")
        e.xdo("key", "Return")
        closed = d.gone()
        wrote = e.poll(lambda: len(set(os.listdir(folder)) - files_before) >= 1
                       and any(l.startswith(done_line) for l in log.since(mark)), timeout=15)
        if closed and wrote:
            took.append(i + 1)
        else:
            e.R.check(f"pickers: picker {i + 1} takes the typed path", False,
                      f"closed {closed}, new files {sorted(set(os.listdir(folder)) - files_before)}, "
                      f"lines {log.since(mark)[-6:]}", e.grab())
            e2e_actions.close_dialogs(e)
    e.R.check("pickers: ten pickers in a row, opened through the wheel, take a typed path and Enter "
              "without the harness touching the X focus", took == list(range(1, 11)), f"took {took}")
    e2e_actions.dismiss_balloon(e)


def run(e, log, env):
    bottom, where = places(e)
    for name, press in where:
        scenario_place(e, log, name, press, bottom, e.Wheel, 1.0)
    scenario_pickers(e, log)


def run_scaled(e, log, env):
    bottom, where = places(e)
    wheel_class = e2e_dpi.scaled_wheel_class(e)
    for name, press in where:
        scenario_place(e, log, "144 DPI, " + name, press, bottom, wheel_class, e2e_dpi.SCALE)
