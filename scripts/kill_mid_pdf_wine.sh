#!/bin/sh
# Kills Wine (wineserver -k) while Images to PDF writes a PDF of 40 photos (the action's own code,
# through winbench_pdf), then lists what is left in the folder: there must be no "-merged" PDF and no
# partial file. The photos are the benchmark's (scripts/bench_images_wine.sh makes them), as hard links.
# Usage: scripts/kill_mid_pdf_wine.sh [Windows build folder, default build/windows]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && cd "${1:-build/windows}" && pwd)
photos="$build/bench-photos"
[ -f "$photos/photo-20.jpg" ] || { echo "run scripts/bench_images_wine.sh first: it makes the photos"; exit 2; }
cmake --build "$build" --target winbench_pdf >/dev/null

folder="$build/kill-mid-pdf"
rm -rf "$folder"
mkdir -p "$folder"
i=1
while [ "$i" -le 40 ]; do
    ln "$(printf '%s/photo-%02d.jpg' "$photos" $(( (i - 1) % 20 + 1 )))" "$(printf '%s/photo-%02d.jpg' "$folder" "$i")"
    i=$((i + 1))
done

export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
wine "$build/winbench_pdf.exe" "$(winepath -w "$folder")" pdf >/dev/null 2>&1 &

# Killed once the partial PDF holds more than 40 MB, about half of it.
deadline=$(( $(date +%s) + 120 ))
size=0
while [ "$size" -lt 40000000 ]; do
    [ "$(date +%s)" -lt "$deadline" ] || { echo "no partial file grew in time"; wineserver -k; exit 1; }
    size=$(find "$folder" -name '~tarvix-*.tmp' -printf '%s\n' 2>/dev/null | sort -n | tail -n 1)
    size=${size:-0}
done
echo "killing Wine with the partial PDF at $size bytes:"
ls -la "$folder" | grep -v 'photo-..\.jpg$'
wineserver -k
wait || true
echo "left afterwards:"
left=$(ls -A "$folder" | grep -v '^photo-..\.jpg$' || true)
if [ -n "$left" ]; then
    echo "$left"
    echo "FAILED: files other than the photos are left"
    exit 1
fi
echo "nothing but the 40 photos"
rm -rf "$folder"
