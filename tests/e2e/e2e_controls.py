"""Where windows and their controls are, asked of the windows themselves rather than assumed
from pixel offsets (which move with the fonts installed and the DPI).

A small console program of the tests (controls.c, built with the cross compiler the program
itself is built with) runs under Wine for the whole run and answers queries on its stdin. It
only reports places; the tests still drive everything with the mouse and the keyboard.

start(out) once per run (in the run's prefix, after the virtual desktop is set up); then:
  top_window(title, cls)         a visible top-level window by title pattern and/or class
  control(hwnd, ...)             a child control by class, control id and/or text
  client_rect, close_box, listbox_rows, balloons, menu_window, menu_entries, tray_menu_entry
Rectangles are (left, top, right, bottom) in screen pixels, right and bottom exclusive.
"""

import os
import re
import subprocess
from collections import Counter, namedtuple

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "controls.c")

Window = namedtuple("Window", "hwnd pid style cls rect title")
Control = namedtuple("Control", "hwnd parent id cls visible rect text")

# The tray menu's entries from top to bottom; two separators lie between the first three.
TRAY_MENU = ["Pengaturan Wheel (Settings)", "Tarvix Tool v1.9 (PDF Split Engine)", "Jalankan saat Windows mulai",
             "Exit"]
TTS_BALLOON = 0x40

_helper = {"proc": None}


def build(out, source=SOURCE):
    """Builds (once per change of its source) a helper program of the tests into out."""
    exe = os.path.join(out, os.path.splitext(os.path.basename(source))[0] + ".exe")
    if os.path.exists(exe) and os.path.getmtime(exe) >= os.path.getmtime(source):
        return exe
    r = subprocess.run(["x86_64-w64-mingw32-gcc", "-O1", "-Wall", "-o", exe, source],
                       capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError(f"{os.path.basename(source)} could not be built: " + r.stderr[-600:])
    return exe


def start(out, env=None):
    """Builds (once) and starts the locator in the current prefix; stops an earlier one."""
    stop()
    exe = build(out)
    _helper["proc"] = subprocess.Popen(["wine", exe], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True, encoding="utf-8", bufsize=1)
    ask("windows")  # answers once Wine has started it


def stop():
    proc = _helper["proc"]
    _helper["proc"] = None
    if proc is not None and proc.poll() is None:
        try:
            proc.stdin.write("quit\n")
            proc.stdin.close()
            proc.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            proc.kill()
            proc.wait()


def ask(query):
    """The answer's lines, each split at its tabs."""
    proc = _helper["proc"]
    if proc is None or proc.poll() is not None:
        raise RuntimeError("the control locator is not running")
    proc.stdin.write(query + "\n")
    proc.stdin.flush()
    rows = []
    while True:
        line = proc.stdout.readline()
        if not line:
            raise RuntimeError(f"the control locator ended while answering {query!r}")
        line = line.rstrip("\r\n")
        if line == ".":
            return rows
        rows.append(line.split("\t"))


def _rect(fields):
    return tuple(int(v) for v in fields)


def windows():
    return [Window(int(f[0], 16), int(f[1]), int(f[2], 16), f[3], _rect(f[4:8]), f[8] if len(f) > 8 else "")
            for f in ask("windows")]


def top_window(title=None, cls=None):
    """The first visible top-level window whose title matches the pattern and whose class is cls."""
    for w in windows():
        if (cls is None or w.cls == cls) and (title is None or re.search(title, w.title)):
            return w
    return None


def children(hwnd):
    return [Control(int(f[0], 16), int(f[1], 16), int(f[2]), f[3], f[4] == "1", _rect(f[5:9]),
                    f[9] if len(f) > 9 else "") for f in ask(f"children {hwnd:x}")]


def control(hwnd, cls=None, cid=None, text=None, index=0):
    """The index-th visible descendant of hwnd with that class, control id and window text."""
    found = [c for c in children(hwnd) if c.visible and (cls is None or c.cls == cls)
             and (cid is None or c.id == cid) and (text is None or c.text == text)]
    return found[index] if len(found) > index else None


def client_rect(hwnd):
    rows = ask(f"client {hwnd:x}")
    return _rect(rows[0]) if rows else None


def close_box(hwnd):
    """The caption's close button, or None."""
    rows = ask(f"closebox {hwnd:x}")
    return _rect(rows[0]) if rows else None


def listbox_rows(hwnd):
    """(count, top index, item height, client rect) of a list box, or None."""
    rows = ask(f"listbox {hwnd:x}")
    if not rows:
        return None
    f = rows[0]
    return int(f[0]), int(f[1]), int(f[2]), _rect(f[3:7])


def centre(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


def balloons():
    """Rectangles of the balloons on the screen (tooltip windows drawn as balloons)."""
    return [w.rect for w in windows() if w.cls == "tooltips_class32" and w.style & TTS_BALLOON]


def tooltips():
    return [w.rect for w in windows() if w.cls == "tooltips_class32" and not w.style & TTS_BALLOON]


def menu_window():
    """The open popup menu's window, or None."""
    return top_window(cls="#32768")


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def ink_rows(shot, rect):
    """Classifies the menu's inner rows: 'line' (a separator across), 'ink' (text) or None."""
    left, top, right, bottom = rect
    # Clear of the frame, which Wine draws up to 3 px thick.
    xs = range(left + 4, right - 4)
    background = Counter(shot.px(x, y) for y in range(top + 4, bottom - 4, 2) for x in xs[::3]).most_common(1)[0][0]
    kinds = []
    for y in range(top + 4, bottom - 4):
        off = sum(1 for x in xs if sum(abs(a - b) for a, b in zip(shot.px(x, y), background)) > 60)
        kinds.append("line" if off >= 0.6 * len(xs) else "ink" if off else None)
    return top + 4, kinds


def menu_entries(shot, rect, count):
    """(x, y, top, bottom) of each of count entries of an open menu that nothing covers and whose
    entries are all unlit: y is the middle of the entry's text, top and bottom bound its rows.
    None when the menu does not show count entries.

    Works from the picture, for any font: rows of text form bands, separators are lines across;
    bands closer than the gap between two entries are parts of one text line (the dot of an i)."""
    first, kinds = ink_rows(shot, rect)
    bands = []        # [top, bottom, separator above]
    separator = False
    for i, kind in enumerate(kinds):
        if kind == "line":
            separator = True
        elif kind == "ink":
            if bands and bands[-1][1] == first + i - 1:
                bands[-1][1] = first + i
            else:
                bands.append([first + i, first + i, separator])
                separator = False
    # Join the closest neighbours (never across a separator) until count remain.
    while len(bands) > count:
        gaps = [(bands[i + 1][0] - bands[i][1], i) for i in range(len(bands) - 1) if not bands[i + 1][2]]
        if not gaps:
            return None
        _, i = min(gaps)
        bands[i][1] = bands[i + 1][1]
        del bands[i + 1]
    if len(bands) != count:
        return None
    x = (rect[0] + rect[2]) // 2
    entries = []
    for i, (t, b, _) in enumerate(bands):
        upper = rect[1] + 3 if i == 0 else (bands[i - 1][1] + t + 1) // 2
        lower = rect[3] - 4 if i == count - 1 else (b + bands[i + 1][0]) // 2
        entries.append((x, (t + b) // 2, upper, lower))
    return entries


def tray_menu_entry(shot, rect, text, texts=None):
    """(x, y) of the tray menu's entry with that text, or None (see menu_entries). texts are the
    menu's entries from the top, TRAY_MENU unless a job adds its own."""
    texts = texts or TRAY_MENU
    entries = menu_entries(shot, rect, len(texts))
    return entries[texts.index(text)][:2] if entries else None
