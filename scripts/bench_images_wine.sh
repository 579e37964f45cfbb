#!/bin/sh
# Images to PDF and Compress under Wine on 20 photos of 12 megapixels (4000 x 3000 gradient and
# noise JPEGs, made once with ImageMagick and kept in the build folder), against peers on the same
# files in the same run: ImageMagick's `convert <photos> -quality 85 out.pdf` and img2pdf for the
# PDF, ImageMagick's `convert <photo> -sampling-factor 2x2 -quality 60 <out>` one file after another for
# Compress.
# Prints seconds per page or file, the ratios, the sizes and the peak memory of each. Then Images to
# PDF alone on 200 photos (the 20 under ten names each, as hard links), whose peak working set must
# stay near a few pages whatever the number of photos (goal: under 64 MB).
# Usage: scripts/bench_images_wine.sh [Windows build folder, default build/windows] [runs, default 3]
#
# Debian's ImageMagick policy forbids writing PDF. convert gets a private policy that allows it,
# through MAGICK_CONFIGURE_PATH; where the system file still wins (ImageMagick 6 reads
# it after ours), the private one is bound over it inside a mount namespace of convert's own. The
# system file is never changed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && mkdir -p "${1:-build/windows}" && cd "${1:-build/windows}" && pwd)
runs=${2:-3}
count=20

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target winbench_pdf >/dev/null

photos="$build/bench-photos"
mkdir -p "$photos"
i=1
while [ "$i" -le "$count" ]; do
    photo=$(printf '%s/photo-%02d.jpg' "$photos" "$i")
    [ -f "$photo" ] || convert -size 4000x3000 -seed "$i" "gradient:#3060a0-#e0c080" -attenuate 0.4 \
        +noise Gaussian -quality 92 "$photo"
    i=$((i + 1))
done
rm -f "$photos"/*-merged*.pdf
many="$build/bench-photos-200"
mkdir -p "$many"
rm -f "$many"/*-merged*.pdf
i=1
while [ "$i" -le 200 ]; do
    copy=$(printf '%s/photo-%03d.jpg' "$many" "$i")
    [ -f "$copy" ] || ln "$(printf '%s/photo-%02d.jpg' "$photos" $(( (i - 1) % count + 1 )))" "$copy"
    i=$((i + 1))
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- ours, under Wine: the program times the action itself, without Wine's start-up.
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
folder=$(winepath -w "$photos")
: > "$tmp/ours"
: > "$tmp/ours-compress"
: > "$tmp/ours-200"
i=0
while [ "$i" -lt "$runs" ]; do
    wine "$build/winbench_pdf.exe" "$folder" pdf > "$tmp/run" || { cat "$tmp/run"; exit 1; }
    cat "$tmp/run" >> "$tmp/ours"
    wine "$build/winbench_pdf.exe" "$folder" compress > "$tmp/run" || { cat "$tmp/run"; exit 1; }
    cat "$tmp/run" >> "$tmp/ours-compress"
    wine "$build/winbench_pdf.exe" "$(winepath -w "$many")" pdf > "$tmp/run" || { cat "$tmp/run"; exit 1; }
    cat "$tmp/run" >> "$tmp/ours-200"
    i=$((i + 1))
done

# --- img2pdf, which puts each JPEG into the PDF as it is.
: > "$tmp/img2pdf"
i=0
while [ "$i" -lt "$runs" ]; do
    start=$(date +%s.%N)
    /usr/bin/time -f "peak_rss_kb %M" -o "$tmp/time" img2pdf "$photos"/photo-*.jpg -o "$tmp/img2pdf.pdf"
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "seconds %.3f\n", b - a }' >> "$tmp/img2pdf"
    cat "$tmp/time" >> "$tmp/img2pdf"
    i=$((i + 1))
done

# --- ImageMagick compressing each photo at 60, one after another, with the chroma halved as ours
# is (it would otherwise keep the photos' full chroma, which makes a bigger file of another kind).
mkdir -p "$tmp/magick-out"
: > "$tmp/theirs-compress"
i=0
while [ "$i" -lt "$runs" ]; do
    rm -f "$tmp/magick-out"/*
    start=$(date +%s.%N)
    for photo in "$photos"/photo-*.jpg; do
        /usr/bin/time -f "peak_rss_kb %M" -a -o "$tmp/time-compress" convert "$photo" -sampling-factor 2x2 -quality 60 "$tmp/magick-out/$(basename "$photo")"
    done
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "seconds %.3f\n", b - a }' >> "$tmp/theirs-compress"
    i=$((i + 1))
done
cat "$tmp/time-compress" >> "$tmp/theirs-compress"
magickMb=$(du -cb "$tmp/magick-out"/*.jpg | awk 'END { printf "%.2f", $1 / 1048576 }')

# --- ImageMagick on the same files.
policy=$(convert -list policy | sed -n 's/^Path: \(\/.*policy\.xml\)$/\1/p' | head -n 1)
mkdir "$tmp/magick"
# Only the PDF coder is named: the system file's caps on memory and disk cache would make convert
# give up on 20 photos of 12 megapixels, which it holds in memory all at once.
printf '<policymap>\n  <policy domain="coder" rights="read|write" pattern="PDF" />\n</policymap>\n' \
    > "$tmp/magick/policy.xml"
export MAGICK_CONFIGURE_PATH="$tmp/magick"
with_private_policy() {
    if [ -n "$policy" ] && [ "$(id -u)" = 0 ] && command -v unshare >/dev/null; then
        unshare -m sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh "$tmp/magick/policy.xml" "$policy" "$@"
    else
        "$@"
    fi
}
probe="$photos/photo-01.jpg"
if ! MAGICK_CONFIGURE_PATH="$tmp/magick" convert "$probe" -quality 85 "$tmp/probe.pdf" 2>/dev/null; then
    use_namespace=1
    with_private_policy convert "$probe" -quality 85 "$tmp/probe.pdf" || { echo "convert cannot write PDF here"; exit 1; }
else
    use_namespace=0
fi
: > "$tmp/theirs"
i=0
while [ "$i" -lt "$runs" ]; do
    start=$(date +%s.%N)
    if [ "$use_namespace" = 1 ]; then
        with_private_policy /usr/bin/time -f "peak_rss_kb %M" -o "$tmp/time" convert "$photos"/photo-*.jpg -quality 85 "$tmp/out.pdf"
    else
        /usr/bin/time -f "peak_rss_kb %M" -o "$tmp/time" convert "$photos"/photo-*.jpg -quality 85 "$tmp/out.pdf"
    fi
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "seconds %.3f\n", b - a }' >> "$tmp/theirs"
    cat "$tmp/time" >> "$tmp/theirs"
    i=$((i + 1))
done
convertPages=$(pdfinfo "$tmp/out.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')

awk -v count="$count" -v runs="$runs" -v convertPages="$convertPages" -v magickMb="$magickMb" \
    -v oursFile="$tmp/ours" -v theirsFile="$tmp/theirs" -v img2pdfFile="$tmp/img2pdf" \
    -v oursCompressFile="$tmp/ours-compress" -v theirsCompressFile="$tmp/theirs-compress" \
    -v ours200File="$tmp/ours-200" '
    function best(file, key,   line, f, v, b) {
        b = -1
        while ((getline line < file) > 0) { split(line, f, " "); if (f[1] == key) { v = f[2] + 0; if (b < 0 || v < b) b = v } }
        close(file)
        return b
    }
    function worst(file, key,   line, f, v, w) {
        w = 0
        while ((getline line < file) > 0) { split(line, f, " "); if (f[1] == key && f[2] + 0 > w) w = f[2] + 0 }
        close(file)
        return w
    }
    BEGIN {
        ours = best(oursFile, "seconds") / count
        theirs = best(theirsFile, "seconds") / count
        img = best(img2pdfFile, "seconds") / count
        printf "images to PDF, %d photos of 4000x3000, best of %d runs\n", count, runs
        printf "ours under Wine:         %7.3f s per page (%.2f s in all), output %.1f MB\n", ours, ours * count, best(oursFile, "output_mb")
        printf "ImageMagick convert:     %7.3f s per page (%.2f s in all, %s pages in its PDF)\n", theirs, theirs * count, convertPages
        printf "img2pdf:                 %7.3f s per page (%.2f s in all)\n", img, img * count
        printf "ratio (convert / ours):  %7.2f\n", theirs / ours
        printf "ratio (img2pdf / ours):  %7.2f\n", img / ours
        printf "our peak working set:    %7.1f MB (peak pagefile usage %.1f MB)\n", worst(oursFile, "peak_working_set_mb"), worst(oursFile, "peak_pagefile_mb")
        printf "convert peak resident:   %7.1f MB\n", worst(theirsFile, "peak_rss_kb") / 1024
        printf "img2pdf peak resident:   %7.1f MB\n", worst(img2pdfFile, "peak_rss_kb") / 1024
        oc = best(oursCompressFile, "seconds") / count
        tc = best(theirsCompressFile, "seconds") / count
        printf "\ncompress at 60, the same %d photos, best of %d runs\n", count, runs
        printf "ours under Wine:         %7.3f s per file (%.2f s in all), output %.2f MB\n", oc, oc * count, best(oursCompressFile, "output_mb")
        printf "ImageMagick, per file:   %7.3f s per file (%.2f s in all), output %.2f MB\n", tc, tc * count, magickMb
        printf "ratio (convert / ours):  %7.2f\n", tc / oc
        printf "size ratio (ours / convert): %.3f\n", best(oursCompressFile, "output_mb") / magickMb
        printf "our peak working set:    %7.1f MB\n", worst(oursCompressFile, "peak_working_set_mb")
        printf "convert peak resident:   %7.1f MB (one file)\n", worst(theirsCompressFile, "peak_rss_kb") / 1024
        o200 = best(ours200File, "seconds") / 200
        peak200 = worst(ours200File, "peak_working_set_mb")
        printf "\nimages to PDF, 200 photos of 4000x3000, best of %d runs\n", runs
        printf "ours under Wine:         %7.3f s per page (%.2f s in all), output %.1f MB\n", o200, o200 * 200, best(ours200File, "output_mb")
        printf "our peak working set:    %7.1f MB (goal: under 64 MB) %s\n", peak200, peak200 < 64 ? "met" : "NOT MET"
    }'
