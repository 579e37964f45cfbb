#!/usr/bin/python3
"""End-to-end checks of batch jobs on the real program: a Compress cancelled from the tray menu,
"Exit" in the middle of a batch, every process killed in the middle of a PDF, and a PDF Split that
goes on while the wheel opens and a web sector runs. Judged from the files (ImageMagick), the log,
the tray menu and the exit code.

e2e.py calls run() while the program runs, and run_kill() and run_exit() with the program ended
(each starts its own copy; the kill takes the virtual desktop with it, and the next program that
starts brings it back).
"""

import os
import re
import subprocess
import time

import e2e_actions as a
import e2e_controls

COMPRESSED = re.compile(r"-compressed(-\d+)?\.jpg$")
PARTIAL = re.compile(r"^~tarvix-[0-9a-f]+-\d+\.tmp$")
FILE_ATTRIBUTE_HIDDEN = 0x2
# A hidden partial file of a process id the next start will not have.
PLANTED = "~tarvix-fffffff0-1.tmp"
KILLED_IN = "fortykill"


def job_menu(name):
    """The tray menu's entries while a job runs: its cancel entry first."""
    return [f"Batalkan {name} (Cancel)"] + e2e_controls.TRAY_MENU


def outputs(e, folder):
    return sorted(f for f in os.listdir(a.media_dir(e, folder)) if COMPRESSED.search(f))


def strays(e, folder):
    """Files that are neither an input photo nor a finished output (a temporary left behind)."""
    inputs = {a.FORTY_NAME % i for i in range(1, a.FORTY + 1)}
    return sorted(f for f in os.listdir(a.media_dir(e, folder)) if f not in inputs and not COMPRESSED.search(f))


def whole(e, folder, names):
    """Names that are not a whole JPEG of the turned photo (3001 x 4001)."""
    return [n for n in names if a.picture(a.media_dir(e, folder, n)) != ("JPEG", 3001, 4001)]


def start_compress(e, log, folder):
    """Compress of every photo of the folder, chosen in the picker; the log mark, or None."""
    mark = a.start_action(e, log, a.COMPRESS)
    if mark is None:
        return None
    d = a.wait_dialog(e, a.IMAGE_PICKER)
    chosen = d is not None and d.choose_whole_folder(a.MEDIA_WIN + "\\" + folder)
    if not e.R.check(f"jobs: Compress of the {a.FORTY} photos in {folder} is chosen in the picker", chosen, "",
                     e.grab()):
        a.close_dialogs(e)
        return None
    return mark


def choose_in_menu(e, icon_box, texts, text):
    """Opens the tray menu showing texts and points at the entry; true when it lit (then click)."""
    ok, _, shot, box = e.open_tray_menu(icon_box, texts)
    if not ok:
        print(f"      the tray menu with {texts} did not show", flush=True)
        return False
    return e.point_at_menu_row(box, shot, e.tray_menu_row(shot, box, text, texts))


def scenario_cancel_from_tray(e, log, icon_box):
    folder = "forty"
    mark = start_compress(e, log, folder)
    if mark is None:
        return
    few = e.poll(lambda: len(outputs(e, folder)) >= 3, timeout=90, interval=0.1)
    texts = job_menu("Compress")
    lit = few and choose_in_menu(e, icon_box, texts, texts[0])
    if not e.R.check("cancel: after a few files the tray menu offers \"Batalkan Compress (Cancel)\"", lit,
                     f"outputs {len(outputs(e, folder))}", e.grab()):
        e.xdo("key", "Escape")
        return
    asked = time.monotonic()
    e.xdo("click", 1)
    stop = re.compile(r"Compress: cancelled after (\d+) of 40 files$")
    stopped = e.poll(lambda: next((m for m in map(stop.match, log.since(mark)) if m), None), timeout=10,
                     interval=0.02)
    took = time.monotonic() - asked
    tally = re.compile(r"Compress: (\d+) of 40 files written, (\d+) failed \(cancelled\)$")
    counted = e.poll(lambda: next((m for m in map(tally.match, log.since(mark)) if m), None), timeout=10)
    # Whatever the workers still held is dropped: nothing more appears.
    time.sleep(1.5)
    names = outputs(e, folder)
    broken = whole(e, folder, names)
    print(f"      cancel took {took:.2f} s; {len(names)} outputs on disk", flush=True)
    e.R.check("cancel: the job stops within a second of the click, before the last photo",
              stopped is not None and took < 1.0 and len(names) < a.FORTY,
              f"stopped {stopped and stopped.group(0)}, took {took:.2f} s, outputs {len(names)}")
    e.R.check("cancel: every file on disk is a whole JPEG, none is left half-written or under a temporary name, and "
              "the balloon's count is the number on disk",
              counted is not None and int(counted.group(1)) == len(names) == int(stopped.group(1))
              and not broken and not strays(e, folder) and a.balloon_box(e) is not None,
              f"balloon count {counted and counted.group(0)}, on disk {len(names)}, broken {broken[:3]}, "
              f"strays {strays(e, folder)[:3]}", e.grab())
    a.dismiss_balloon(e)


def scenario_split_while_wheel(e, log):
    """A large PDF Split goes on while the wheel opens, flips to WEB and opens YouTube."""
    mark = a.start_action(e, log, a.PDF_SPLIT)
    if mark is None:
        return
    d = a.wait_dialog(e, a.PDF_PICKER)
    chosen = d is not None and d.choose(a.MEDIA_WIN + "\\album", a.ALBUM)

    def created():
        return sum(l.startswith("  ExecutePdfSplit: Created image ") for l in log.since(mark))

    started = e.poll(lambda: created() >= 1, timeout=30)
    t0 = time.monotonic()
    opened, lit, got, shot = a.open_youtube(e, log)
    took = time.monotonic() - t0
    pages_then = created()
    e.R.check(f"split: while a {a.ALBUM_PAGES}-page PDF is split, the wheel opens, flips to WEB and opens YouTube",
              chosen and started and opened and lit and got and pages_then < a.ALBUM_PAGES,
              f"chosen {chosen}, started {started}, opened {opened}, lit {lit}, url {got} after {took:.1f} s, "
              f"pages written when the URL came {pages_then} of {a.ALBUM_PAGES}", shot)
    done = e.poll(lambda: created() == a.ALBUM_PAGES, timeout=180, interval=0.5)
    first = a.media_dir(e, "album", "album-page-01.png")
    e.R.check(f"split: it then writes all {a.ALBUM_PAGES} pages as PNG",
              done and a.picture(first) == ("PNG", 1500, 1000), f"pages {created()}, first {a.picture(first)}")
    a.dismiss_balloon(e)


def run(e, log, icon_box):
    if icon_box is None:
        e.R.check("jobs: the tray icon is there to click", False)
        return
    scenario_cancel_from_tray(e, log, icon_box)
    a.close_dialogs(e)
    scenario_split_while_wheel(e, log)
    a.close_dialogs(e)


def hidden(path):
    """Whether Wine marked the file hidden (it keeps DOS attributes in an extended attribute)."""
    try:
        return int(os.getxattr(path, "user.DOSATTRIB").rstrip(b"\0").decode(), 16) & FILE_ATTRIBUTE_HIDDEN != 0
    except (OSError, ValueError):
        return False


def run_kill(e, log, env):
    """A copy of the program of its own: Images to PDF of 40 photos, then every process of the prefix
    killed (wineserver -k) while pages are going into the file. The locator starts again after."""
    program = subprocess.Popen(["wine", e.EXE], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    folder = KILLED_IN
    try:
        ok, shot = e.wait_for(lambda s: e.tray_icon_box(s) is not None, timeout=30)
        if not e.R.check("kill in a PDF: the program starts again", ok, "", shot):
            return
        mark = a.start_action(e, log, a.IMAGE_TO_PDF)
        if mark is None:
            return
        d = a.wait_dialog(e, a.IMAGE_PICKER)
        chosen = d is not None and d.choose_whole_folder(a.MEDIA_WIN + "\\" + folder)

        def partials():
            return {f: os.path.getsize(a.media_dir(e, folder, f)) for f in os.listdir(a.media_dir(e, folder))
                    if PARTIAL.match(f)}

        def named():
            return any(l.startswith("ExecutePdf: Output file") for l in log.since(mark))

        # Pages are in the file (a few MB: each turned photo is over a megabyte) and it has no name yet.
        writing = chosen and e.poll(lambda: any(n > 4 << 20 for n in partials().values()) and not named(),
                                    timeout=90, interval=0.05)
        seen = partials()
        hidden_then = {f: hidden(a.media_dir(e, folder, f)) for f in seen}
        subprocess.run(["wineserver", "-k"], env=env, timeout=30, check=False)
        subprocess.run(["wineserver", "-w"], env=env, timeout=30, check=False)
        # Read before anything of the prefix runs again.
        left = strays(e, folder)
        visible = [f for f in left if PARTIAL.match(f) and not hidden(a.media_dir(e, folder, f))]
        print(f"      killed while the partial file(s) {seen} (hidden: {hidden_then}) were written; left in the "
              f"folder: {left}", flush=True)
        e.R.check(f"kill in a PDF: killed while Images to PDF of the {a.FORTY} photos writes pages into a partial "
                  "file, it leaves no -merged.pdf and no visible partial file",
                  writing and not named() and not any(f.endswith("-merged.pdf") for f in left) and not visible,
                  f"chosen {chosen}, writing {writing}, partials then {seen}, left {left}, visible partials {visible}",
                  e.grab())
        # What a power cut would leave, should the kill have left nothing: the next start removes it.
        planted = a.media_dir(e, folder, PLANTED)
        with open(planted, "wb") as f:
            f.write(b"%PDF-1.4\n")
        os.setxattr(planted, "user.DOSATTRIB", b"0x%x" % FILE_ATTRIBUTE_HIDDEN)
    finally:
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        e2e_controls.start(e.OUT, env)


def check_swept(e, log, mark, left):
    """The start after the kill removes the hidden partial files left in the folder of the killed
    PDF, one log line each, and its record of folders no longer names that folder."""
    folder = a.media_dir(e, KILLED_IN)
    expected = {f"Removed a partial file left by an earlier run: {a.MEDIA_WIN}\\{KILLED_IN}\\{f}" for f in left}
    gone = e.poll(lambda: expected <= set(log.since(mark)) and not any(PARTIAL.match(f) for f in os.listdir(folder)),
                  timeout=30, interval=0.1)
    _, home = e.users_dir()
    try:
        with open(os.path.join(home, "AppData", "Local", "TarvixTool", "partial-folders.txt"), "rb") as f:
            record = f.read().decode("utf-8", errors="replace")
    except OSError:
        record = ""
    e.R.check("start after a kill: the hidden partial files left in the killed PDF's folder are removed, each "
              "named in the log, and the record no longer names the folder",
              PLANTED in left and gone and f"\\{KILLED_IN}\\" not in record,
              f"left {left}, now {sorted(os.listdir(folder))[-3:]}, log {log.since(mark)[-4:]}, record {record!r}")


def run_exit(e, log, env):
    """A copy of the program of its own: Compress starts, then "Exit" in the middle of it."""
    left = [f for f in os.listdir(a.media_dir(e, KILLED_IN)) if PARTIAL.match(f)]
    start = log.mark()
    program = subprocess.Popen(["wine", e.EXE], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        ok, shot = e.wait_for(lambda s: e.tray_icon_box(s) is not None, timeout=30)
        if not e.R.check("exit in a batch: the program starts again", ok, "", shot):
            return
        check_swept(e, log, start, left)
        icon_box = e.tray_icon_box(shot)
        folder = "fortyexit"
        mark = start_compress(e, log, folder)
        if mark is None:
            return
        begun = e.poll(lambda: len(outputs(e, folder)) >= 1, timeout=90, interval=0.1)
        lit = begun and choose_in_menu(e, icon_box, job_menu("Compress"), "Exit")
        if not e.R.check("exit in a batch: the tray menu's Exit lights while the job runs", lit, "", e.grab()):
            return
        asked = time.monotonic()
        e.xdo("click", 1)
        try:
            code = program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            code = None
        took = time.monotonic() - asked
        names = outputs(e, folder)
        broken = whole(e, folder, names)
        print(f"      Exit took {took:.2f} s with {len(names)} outputs on disk", flush=True)
        e.R.check("exit in a batch: the process ends with code 0 within 5 s, before the batch was done",
                  code == 0 and took < 5.0 and len(names) < a.FORTY, f"code {code}, took {took:.2f} s")
        e.R.check("exit in a batch: no file is left half-written or under a temporary name",
                  not broken and not strays(e, folder), f"broken {broken[:3]}, strays {strays(e, folder)[:3]}")
        lines = log.since(mark)
        e.R.check("exit in a batch: the log says the job was cancelled, and how many files it had written",
                  any(re.match(r"Compress: cancelled after \d+ of 40 files$", l) for l in lines), f"lines {lines[-6:]}")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
