#!/usr/bin/python3
"""Judges page images written by the split against pdfimages on the same PDFs.

    tests/pdf_tools/judge_split.py CORPUS_DIR OUT_DIR PREFIX

CORPUS_DIR holds the PDFs and cases.txt (make_split_corpus.py); OUT_DIR the split's files, named
PREFIX + the PDF's stem + "-page-NN.jpg|png". For each PDF: the images pdfimages lists as
pictures in JPEG or in a lossless filter over gray, RGB or an index, in its order; JPEG bytes
equal to `pdfimages -j`, PNG pixels equal to `pdfimages -png` (16-bit samples by their high
byte, which is all pdfimages keeps). A PDF that needs a password must give no file. Prints one
line per PDF and "N passed, N failed"; exits non-zero on any failure.
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

corpus, out, prefix = sys.argv[1:4]


def listed(pdf):
    rows = []
    lines = subprocess.run(["pdfimages", "-list", pdf], check=True, capture_output=True, text=True).stdout
    for line in lines.splitlines()[2:]:
        f = line.split()
        if len(f) >= 9:
            rows.append({"num": int(f[1]), "type": f[2], "color": f[5], "enc": f[8]})
    return rows


def expected(row):
    return row["type"] == "image" and (row["enc"] == "jpeg" or
                                       (row["enc"] == "image" and row["color"] in ("gray", "rgb", "index")))


def samples(path):
    return subprocess.run(["convert", path, "-depth", "16", "-endian", "MSB", "rgb:-"], check=True,
                          capture_output=True).stdout


def same_pixels(a, b):
    ae = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True).stderr.strip()
    if ae == "0":
        return True
    sa, sb = samples(a), samples(b)
    return len(sa) == len(sb) and len(sa) > 0 and sa[0::2] == sb[0::2]


passed = failed = 0
with open(os.path.join(corpus, "cases.txt")) as f:
    cases = [line.split() for line in f if line.strip()]
for name, kind in cases:
    stem = os.path.splitext(name)[0]
    ours = sorted(glob.glob(os.path.join(out, glob.escape(prefix + stem) + "-page-*")),
                  key=lambda p: int(re.search(r"-page-(\d+)\.", p).group(1)))
    problems = []
    if kind == "password":
        if ours:
            problems.append("files written for a PDF that needs a password")
    else:
        rows = [r for r in listed(os.path.join(corpus, name)) if expected(r)]
        with tempfile.TemporaryDirectory() as theirs:
            subprocess.run(["pdfimages", "-j", "-png", os.path.join(corpus, name), os.path.join(theirs, "i")],
                           check=True)
            if len(ours) != len(rows):
                problems.append("%d files, pdfimages %d" % (len(ours), len(rows)))
            for i, (mine, row) in enumerate(zip(ours, rows), start=1):
                ext = ".jpg" if row["enc"] == "jpeg" else ".png"
                ref = os.path.join(theirs, "i-%03d%s" % (row["num"], ext))
                if not mine.endswith(ext):
                    problems.append("image %d: %s, pdfimages %s" % (i, os.path.basename(mine), ext))
                elif ext == ".jpg":
                    if open(mine, "rb").read() != open(ref, "rb").read():
                        problems.append("image %d: JPEG bytes differ" % i)
                elif not same_pixels(mine, ref):
                    problems.append("image %d: pixels differ" % i)
    if problems:
        failed += 1
        print("FAIL %s: %s" % (name, "; ".join(problems)))
    else:
        passed += 1
        print("ok   %s (%d files)" % (name, len(ours)))
print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed or not passed else 0)
