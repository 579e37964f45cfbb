"""The photo actions end to end: three sectors added through the settings window (resize to 800,
rotate 90, strip) make a media layer of eight, which draws and lights every sector; each of them,
and Compress, is run from the wheel on a picked photo, and its output is judged by ImageMagick,
jpegtran and exiftool, with the source's modified time. The defaults are saved back at the end.

e2e_actions.make_fixtures() makes the photos in C:\\media\\photos.
"""

import os
import subprocess
import time

import e2e_actions
import e2e_controls
import e2e_settings

ADDED = [("Ubah Ukuran", "action:resize:800"), ("Putar Kanan", "action:rotate:90"), ("Hapus Lokasi", "action:strip")]
N = 8
RESIZE, ROTATE, STRIP, COMPRESS = 5, 6, 7, 3      # sector indices on the media layer of eight
PHOTOS = ("big.jpg", "turn.jpg", "gps.jpg", "web.jpg")


def make_fixtures(root):
    """Photos with distinct old modified times, so an output stamped at the run cannot pass."""
    folder = os.path.join(root, "photos")
    os.makedirs(folder, exist_ok=True)

    def convert(*args):
        subprocess.run(["convert"] + list(args), check=True)

    # A camera photo is smooth at the pixel level: plasma made at a quarter size and enlarged.
    convert("-size", "1000x750", "-seed", "3", "plasma:fractal", "-resize", "4000x3000!", "-quality", "92",
            os.path.join(folder, "big.jpg"))
    convert("-size", "640x480", "-seed", "4", "plasma:fractal", "-sampling-factor", "2x2", "-quality", "90",
            os.path.join(folder, "turn.jpg"))
    convert("-size", "640x480", "-seed", "5", "plasma:fractal", "-quality", "90", os.path.join(folder, "gps.jpg"))
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", "-GPSLatitude=6.2",
                    "-GPSLatitudeRef=S", "-GPSLongitude=106.8", "-GPSLongitudeRef=E", "-SerialNumber=SN12345",
                    "-Make=Cam", "-DateTimeOriginal=2019:06:08 09:10:11", os.path.join(folder, "gps.jpg")], check=True)
    convert("-size", "800x600", "-seed", "6", "plasma:fractal", "-quality", "50", os.path.join(folder, "web.jpg"))
    for i, name in enumerate(sorted(PHOTOS)):
        t = 1560000000 + i * 86400
        os.utime(os.path.join(folder, name), (t, t))


def photo(e, name):
    return e2e_actions.media_dir(e, "photos", name)


def add_sectors(e, log, icon_box):
    """Opens the settings window, adds the three sectors to the media tab and saves."""
    if not e2e_settings.open_from_menu(e, icon_box):
        return False, "the menu entry did not light"
    w = e2e_settings.wait_window(e, 1.0)
    if w is None:
        return False, "no settings window"
    tabs = e2e_controls.control(w.hwnd, cls="SysTabControl32")
    if tabs is None:
        return False, "no tab control"
    e2e_settings.focus(e, w)
    # The first tab, "Media Tools (Page 0)", starts at the control's left edge.
    e.xdo("mousemove", tabs.rect[0] + 40, (tabs.rect[1] + tabs.rect[3]) // 2, "click", 1)
    time.sleep(0.3)
    for label, target in ADDED:
        e2e_settings.type_label(e, w, label)
        w.click("target field")
        e.xdo("key", "End")
        e.xdo("key", "--repeat", "60", "BackSpace")
        e.xdo("type", "--delay", "20", target)
        w.click("add button")
        time.sleep(0.3)
    e2e_actions.dismiss_balloon(e)
    w.click("save button")
    want = b"".join(b"Label_%d=%s\r\nTarget_%d=%s\r\n" % (5 + i, l.encode(), 5 + i, t.encode())
                    for i, (l, t) in enumerate(ADDED))
    saved = e.poll(lambda: b"[PAGE0]\r\nCount=8\r\n" in e2e_settings.read_config(e)
                   and want in e2e_settings.read_config(e))
    e2e_actions.dismiss_balloon(e)
    return saved, repr(e2e_settings.read_config(e))


def open8(e, log):
    return e.open_wheel(8, e2e_actions.WHEEL_AT[0], e2e_actions.WHEEL_AT[1], log, n=N)


def run_sector(e, log, k, name):
    """Runs sector k of eight on one picked photo; the log mark before the release, or None."""
    wheel, _, ok, shot = open8(e, log)
    if not ok:
        e.R.check("photos: the wheel of eight opens", False, e.fmt(wheel.main_wheel(shot, N)), shot)
        e.xdo("mouseup", 8)
        return None
    mark = log.mark()
    if not e.walk_sectors(wheel, [(N, k)], "photos"):
        return None
    d = e2e_actions.wait_dialog(e, e2e_actions.IMAGE_PICKER)
    chosen = d is not None and d.choose(e2e_actions.MEDIA_WIN + "\\photos", f'"{name}"')
    if not chosen:
        e2e_actions.close_dialogs(e)
        return None
    return mark


def same_time(e, out, name):
    return os.path.exists(out) and int(os.path.getmtime(out)) == int(os.path.getmtime(photo(e, name)))


def decibels(text):
    try:
        return float(text.split()[0])
    except (ValueError, IndexError):
        return 0.0


def host(*cmd):
    r = subprocess.run(list(cmd), capture_output=True, text=True)
    return (r.stdout + r.stderr).strip()


def run(e, log, icon_box):
    R = e.R
    if icon_box is None or not os.path.isdir(e2e_actions.media_dir(e, "photos")):
        R.check("photos: the tray icon and the photos are there", False)
        return
    saved, detail = add_sectors(e, log, icon_box)
    if not R.check("photos: three sectors added on the media tab and saved make [PAGE0] Count=8 with their targets",
                   saved, detail, e.grab()):
        return

    # Every one of the eight sectors lights under the pointer; a release on the centre cancels.
    wheel, _, ok, shot = open8(e, log)
    unlit = []
    for k in range(N):
        wheel.move(80, (k + 0.5) * 360.0 / N)
        wheel.move(100, (k + 0.5) * 360.0 / N)
        lit, shot = e.wait_for(lambda s: not wheel.sector_hovered(s, N, k))
        if not lit:
            unlit.append(k)
    wheel.move(10, 45)
    e.wait_for(lambda s: not wheel.centre(s, e.CENTRE_HOVER_FILL))
    e.xdo("mouseup", 8)
    e.wait_for(wheel.gone)
    R.check("photos: a media layer of eight draws all eight sectors and lights each under the pointer",
            ok and not unlit, f"drawn: {ok}, unlit: {unlit}", shot)

    # Resize to 800: 800 x 600, at least 35 dB against ImageMagick's Lanczos, the source's time.
    out = photo(e, "big-800px.jpg")
    mark = run_sector(e, log, RESIZE, "big.jpg")
    done = mark is not None and e.poll(lambda: os.path.exists(out) and "  ExecuteResize success -> " in
                                       "\n".join(log.since(mark)), timeout=60)
    ref = os.path.join(e.OUT, "photos-lanczos.png")
    psnr = "no output"
    if done:
        subprocess.run(["convert", photo(e, "big.jpg"), "-filter", "Lanczos", "-resize", "800x600", ref], check=False)
        psnr = host("compare", "-metric", "PSNR", out, ref, "null:")
    print(f"      resize: PSNR against ImageMagick's Lanczos {psnr} dB", flush=True)
    R.check("photos: action:resize:800 turns a 4000 x 3000 photo into 800 x 600 at 35 dB or more against "
            "ImageMagick's Lanczos, with the source's modified time",
            done and e2e_actions.picture(out) == ("JPEG", 800, 600) and decibels(psnr) >= 35
            and same_time(e, out, "big.jpg"), f"picture {e2e_actions.picture(out)}, psnr {psnr}", e.grab())

    # Rotate 90: exactly the pixels of jpegtran -rotate 90.
    out = photo(e, "turn-rotated.jpg")
    mark = run_sector(e, log, ROTATE, "turn.jpg")
    done = mark is not None and e.poll(lambda: os.path.exists(out) and "  ExecuteRotate success -> " in
                                       "\n".join(log.since(mark)), timeout=30)
    ref = os.path.join(e.OUT, "photos-jpegtran.jpg")
    subprocess.run(["jpegtran", "-rotate", "90", "-outfile", ref, photo(e, "turn.jpg")], check=False)
    ae = host("compare", "-metric", "AE", out, ref, "null:") if done else "no output"
    R.check("photos: action:rotate:90 gives exactly the pixels of jpegtran -rotate 90, with the source's time",
            done and ae == "0" and same_time(e, out, "turn.jpg"), f"differing pixels: {ae}", e.grab())

    # Strip: no GPS or serial number left; the orientation, date taken and camera kept.
    out = photo(e, "gps-stripped.jpg")
    mark = run_sector(e, log, STRIP, "gps.jpg")
    done = mark is not None and e.poll(lambda: os.path.exists(out) and "  ExecuteStrip success -> " in
                                       "\n".join(log.since(mark)), timeout=30)
    tags = host("exiftool", "-a", "-G1", "-s", out) if done else ""
    kept = host("exiftool", "-s3", "-n", "-Orientation", "-DateTimeOriginal", "-Make", out).split("\n") if done else []
    R.check("photos: action:strip leaves no GPS or serial number (exiftool), keeps orientation 6, the date taken, "
            "the camera and the source's time",
            done and "GPS" not in tags and "Serial" not in tags and kept == ["6", "2019:06:08 09:10:11", "Cam"]
            and same_time(e, out, "gps.jpg"), f"kept {kept!r}, tags: {tags[:400]}", e.grab())

    # Compress of a quality-50 JPEG writes nothing bigger than it.
    out = photo(e, "web-compressed.jpg")
    mark = run_sector(e, log, COMPRESS, "web.jpg")
    done = mark is not None and e.poll(lambda: os.path.exists(out) and "  Compress success -> " in
                                       "\n".join(log.since(mark)), timeout=30)
    sizes = (os.path.getsize(out), os.path.getsize(photo(e, "web.jpg"))) if done else None
    R.check("photos: Compress of a quality-50 JPEG writes a file no bigger than it, with its modified time",
            done and sizes[0] <= sizes[1] and same_time(e, out, "web.jpg"), f"sizes (output, source): {sizes}",
            e.grab())
    e2e_actions.dismiss_balloon(e)

    # The defaults back for what follows.
    opened, back = e2e_settings.reset_defaults(e, icon_box)
    R.check("photos: Reset Default and a save put the five default media sectors back", opened and back,
            repr(e2e_settings.read_config(e)))
