#!/usr/bin/python3
"""Makes PDFs with other programs on this machine, for the split to be judged against pdfimages.

    tests/pdf_tools/make_split_corpus.py OUT_DIR

Writes into OUT_DIR (made if missing) one PDF per case and a list "cases.txt": name, then
"open" or "password" (the split must refuse it). Needs ImageMagick, img2pdf, qpdf, Ghostscript
and python3-cairo. Nothing here is committed: every file is made afresh.
"""
import os
import re
import subprocess
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
src = os.path.join(out, "src")
os.makedirs(src, exist_ok=True)
cases = []


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def s(name):
    return os.path.join(src, name)


def o(name):
    return os.path.join(out, name)


# Pictures without symmetry and each different, so a swapped order or axis shows.
run("convert", "-size", "64x40", "gradient:red-blue", "-fill", "white", "-draw", "rectangle 2,2 20,10",
    "-quality", "80", "-strip", s("a.jpg"))
run("convert", "-size", "48x72", "gradient:yellow-green", "-fill", "black", "-draw", "circle 10,10 14,14",
    "-quality", "80", "-strip", s("b.jpg"))
run("convert", "-size", "30x20", "plasma:fractal", "-seed", "3", "-quality", "75", "-strip", s("c.jpg"))
run("convert", "-size", "33x21", "gradient:white-black", "-colorspace", "Gray", "-quality", "80", "-strip", s("gray.jpg"))
run("convert", "-size", "37x23", "gradient:orange-purple", "-fill", "white", "-draw", "line 0,0 36,22",
    "-strip", "PNG24:" + s("rgb.png"))
run("convert", "-size", "29x17", "gradient:white-black", "-colorspace", "Gray", "-depth", "8", "-strip",
    s("gray8.png"))
run("convert", "-size", "26x14", "xc:white", "-fill", "black", "-draw", "rectangle 3,3 12,9",
    "-monochrome", "-strip", s("mono.png"))
run("convert", "-size", "31x19", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 15,9", "-fill", "lime",
    "-draw", "rectangle 16,10 30,18", "-strip", "PNG8:" + s("palette.png"))
run("convert", "-size", "23x13", "gradient:#102030-#f0e0d0", "-depth", "16", "-strip", "PNG48:" + s("rgb16.png"))


def add(name, kind="open"):
    cases.append((name, kind))


run("img2pdf", s("a.jpg"), s("b.jpg"), s("c.jpg"), "-o", o("img2pdf.pdf"))
add("img2pdf.pdf")
run("img2pdf", s("gray.jpg"), s("rgb.png"), s("gray8.png"), s("mono.png"), s("palette.png"), s("rgb16.png"),
    "-o", o("png_pages.pdf"))
add("png_pages.pdf")
run("qpdf", "--object-streams=generate", "--linearize", o("img2pdf.pdf"), o("objstm_linear.pdf"))
add("objstm_linear.pdf")
run("qpdf", o("img2pdf.pdf"), "--pages", o("img2pdf.pdf"), "3,1,2", "--", o("reordered.pdf"))
add("reordered.pdf")
run("qpdf", "--encrypt", "", "owner", "256", "--", o("img2pdf.pdf"), o("aes256.pdf"))
add("aes256.pdf")
run("qpdf", "--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--", o("img2pdf.pdf"), o("rc4.pdf"))
add("rc4.pdf")
run("qpdf", "--encrypt", "secret", "owner", "256", "--", o("img2pdf.pdf"), o("password.pdf"))
add("password.pdf", "password")
# Large enough that Ghostscript keeps them as image objects rather than inline images.
run("convert", "-size", "320x240", "plasma:fractal", "-seed", "5", "-quality", "85", "-strip", s("big.jpg"))
run("convert", "-size", "300x200", "plasma:fractal", "-seed", "6", "-strip", "PNG24:" + s("big.png"))
run("convert", "-size", "280x190", "gradient:white-black", "-colorspace", "Gray", "-strip", s("big_gray.png"))
run("img2pdf", s("big.jpg"), s("big.png"), s("big_gray.png"), "-o", s("for_gs.pdf"))
run("gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + o("ghostscript.pdf"),
    s("for_gs.pdf"))
add("ghostscript.pdf")

import cairo  # noqa: E402  (python3-cairo)

surface = cairo.PDFSurface(o("cairo.pdf"), 200, 150)
ctx = cairo.Context(surface)
png = cairo.ImageSurface.create_from_png(s("rgb.png"))
ctx.set_source_surface(png, 10, 10)
ctx.paint()
ctx.show_page()
jpeg = cairo.ImageSurface(cairo.FORMAT_RGB24, 64, 40)
with open(s("a.jpg"), "rb") as f:
    jpeg.set_mime_data("image/jpeg", f.read())
ctx.set_source_surface(jpeg, 5, 5)
ctx.paint()
ctx.show_page()
surface.finish()
add("cairo.pdf")


def objects_of(path):
    """(root, pages object, kids) of a PDF with a classic cross-reference table."""
    def show(what):
        return subprocess.run(["qpdf", "--show-object=" + what, path], check=True, capture_output=True,
                              text=True).stdout
    root = re.search(r"/Root (\d+) 0 R", show("trailer")).group(1)
    pages = re.search(r"/Pages (\d+) 0 R", show(root)).group(1)
    kids = re.findall(r"(\d+) 0 R", re.search(r"/Kids \[([^\]]*)\]", show(pages)).group(1))
    return int(root), int(pages), [int(k) for k in kids]


def incremental(base, target, new_kids):
    """Appends an update that gives the page tree new kids, as an editor saving in place does."""
    with open(base, "rb") as f:
        data = f.read()
    root, pages, kids = objects_of(base)
    prev = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    size = int(re.findall(rb"/Size (\d+)", data)[-1])
    if not data.endswith(b"\n"):
        data += b"\n"
    offset = len(data)
    chosen = " ".join("%d 0 R" % kids[i] for i in new_kids)
    body = b"%d 0 obj\n<< /Type /Pages /Kids [ %s ] /Count %d >>\nendobj\n" % (pages, chosen.encode(), len(new_kids))
    xref_at = offset + len(body)
    xref = b"xref\n0 1\n0000000000 65535 f\r\n%d 1\n%010d 00000 n\r\n" % (pages, offset)
    trailer = b"trailer\n<< /Size %d /Root %d 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (size, root, prev, xref_at)
    with open(target, "wb") as f:
        f.write(data + body + xref + trailer)


run("qpdf", "--object-streams=disable", o("img2pdf.pdf"), s("classic.pdf"))
incremental(s("classic.pdf"), o("update_reorder.pdf"), [2, 0, 1])
add("update_reorder.pdf")
incremental(s("classic.pdf"), o("update_delete.pdf"), [0, 2])
add("update_delete.pdf")


def handmade(path, objects):
    """A PDF from object bodies (1-based numbers in order), with a correct table."""
    data = b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref_at = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f\r\n" % (len(objects) + 1)
    for at in offsets:
        data += b"%010d 00000 n\r\n" % at
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref_at)
    with open(path, "wb") as f:
        f.write(data)


def stream(dictionary, payload):
    return b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(payload) + payload + b"\nendstream"


def jpeg_image(name):
    with open(s(name), "rb") as f:
        data = f.read()
    size = re.search(r"(\d+)x(\d+)", subprocess.run(["identify", s(name)], capture_output=True, text=True).stdout)
    return stream(b"/Type /XObject /Subtype /Image /Width %s /Height %s /ColorSpace /DeviceRGB "
                  b"/BitsPerComponent 8 /Filter /DCTDecode" % (size.group(1).encode(), size.group(2).encode()), data)


import zlib  # noqa: E402

# Page 1 draws image 5 twice and, through form 7, image 6; page 2 draws image 5 again; a JPEG
# under Flate; a soft mask that is no page image.
content1 = b"q 64 0 0 40 0 0 cm /ImA Do Q q 64 0 0 40 70 0 cm /ImA Do Q /Fm Do"
content2 = b"q 48 0 0 72 0 0 cm /ImA Do Q q 10 0 0 10 0 0 cm /ImF Do Q"
with open(s("c.jpg"), "rb") as f:
    flated_jpeg = zlib.compress(f.read())
mask = bytes(range(0, 240, 16)) * 4  # 8x8 gray
handmade(o("drawn_twice.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 8 0 R "
    b"/Resources << /XObject << /ImA 5 0 R /Fm 7 0 R >> >> >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 9 0 R "
    b"/Resources << /XObject << /ImA 5 0 R /ImF 10 0 R >> >> >>",
    jpeg_image("a.jpg"),
    jpeg_image("b.jpg").replace(b"/Filter /DCTDecode", b"/Filter /DCTDecode /SMask 11 0 R"),
    stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /ImB 6 0 R >> >>",
           b"q 48 0 0 72 0 0 cm /ImB Do Q"),
    stream(b"", content1),
    stream(b"", content2),
    stream(b"/Type /XObject /Subtype /Image /Width 30 /Height 20 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
           b"/Filter [/FlateDecode /DCTDecode]", flated_jpeg),
    stream(b"/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8", mask),
])
add("drawn_twice.pdf")

# Samples flipped by /Decode [1 0]: a 1-bit and an 8-bit gray image, the second in ASCIIHex.
handmade(o("decode_flipped.pdf"), [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
    b"/Resources << /XObject << /A 5 0 R /B 6 0 R >> >> >>",
    stream(b"", b"q 12 0 0 3 0 0 cm /A Do Q q 4 0 0 3 20 0 cm /B Do Q"),
    stream(b"/Type /XObject /Subtype /Image /Width 12 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 1 "
           b"/Decode [1 0]", bytes([0b10110000, 0b01000000] * 3)),
    stream(b"/Type /XObject /Subtype /Image /Width 4 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8 "
           b"/Decode [1 0] /Filter /ASCIIHexDecode", bytes(range(0, 240, 20)).hex().encode() + b">"),
])
add("decode_flipped.pdf")

# Cross-reference offsets all wrong: readers must rebuild the table from the objects.
with open(s("classic.pdf"), "rb") as f:
    data = f.read()
table = data.rindex(b"xref")
head, tail = data[:table], data[table:]
tail = re.sub(rb"(\d{10}) 00000 n", lambda m: b"%010d 00000 n" % (int(m.group(1)) + 7), tail)
with open(o("damaged_xref.pdf"), "wb") as f:
    f.write(head + tail)
add("damaged_xref.pdf")

with open(o("cases.txt"), "w") as f:
    for name, kind in cases:
        f.write("%s %s\n" % (name, kind))
