#!/bin/sh
# Throughput of the PDF formats on a PDF of at least 200 MB made of noise JPEG pages of about
# 3.7 MB each (made here with ImageMagick), and `pdfimages -j` (poppler-utils) timed on the same
# file as the peer of the split. Prints rates in GB/s (10^9 bytes), ratios, and the split's peak
# memory as a multiple of the file's size (streaming pages vs copying them all out first).
# Then the split as the program runs it (libqpdf, bench/split_file.cpp) on the same pages rewritten
# with object streams by qpdf, against `pdfimages -j` and a plain `cp` (and `cat`) of the file, with the peak
# memory (resident set, GNU time) of each; and the split's peak memory on a PDF of about 1 GB.
# Usage: scripts/bench_pdf.sh [build folder, default build/native] [smallest PDF size in MB, default 200]
#   TARVIX_BENCH_SPLIT_ONLY=1  skip the byte-format benchmarks (the PDF is still written by them)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/native}
mb=${2:-200}
runs=5

cd "$root"
. scripts/bench_build.sh
build_bench_target "$build" bench_pdf
build_bench_target "$build" split_file

tmp=$(mktemp -d)
[ -n "${TARVIX_BENCH_KEEP:-}" ] || trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/jpegs" "$tmp/pdfimages"
for i in 1 2 3 4; do
    convert -seed "$i" -size 1700x1300 xc: +noise Random -quality 92 "$tmp/jpegs/noise-$i.jpg"
done

filter=.
[ "${TARVIX_BENCH_SPLIT_ONLY:-0}" = 1 ] && filter=BM_CopyJpegBytesOnly
TARVIX_BENCH_JPEGS="$tmp/jpegs" TARVIX_BENCH_PDF="$tmp/big.pdf" TARVIX_BENCH_MB="$mb" \
    "$build/bench_pdf" --benchmark_filter="$filter" --benchmark_out="$tmp/bench.csv" --benchmark_out_format=csv

if [ "$filter" = . ]; then
# pdfimages -j into an emptied folder, timed by wall clock; the mean of the runs.
: > "$tmp/pdfimages.times"
i=0
while [ "$i" -lt "$runs" ]; do
    rm -f "$tmp/pdfimages/"*
    start=$(date +%s.%N)
    pdfimages -j "$tmp/big.pdf" "$tmp/pdfimages/p"
    end=$(date +%s.%N)
    echo "$start $end" >> "$tmp/pdfimages.times"
    i=$((i + 1))
done
pages=$(ls "$tmp/pdfimages" | wc -l)
size=$(wc -c < "$tmp/big.pdf")

awk -v size="$size" -v pages="$pages" -v timesFile="$tmp/pdfimages.times" -F, '
    # real_time in milliseconds (all benchmarks use that unit) and the label, by benchmark name.
    NR > 1 && $1 ~ /^"BM_/ {
        name = $1; gsub(/"|\/real_time|\/iterations:[0-9]+/, "", name); ms[name] = $3
        label[name] = $8; gsub(/"|peak_over_file=/, "", label[name])
    }
    END {
        n = 0; sum = 0
        while ((getline line < timesFile) > 0) { split(line, t, " "); sum += t[2] - t[1]; n++ }
        pdfimagesMs = 1000 * sum / n
        gb = size / 1e9
        printf "\nPDF: %.1f MB, %d pages (pdfimages found %d)\n", size / 1e6, pages, pages
        printf "FindBytes \"endstream\" pass:          %6.2f GB/s  (memmem %.2f GB/s, ratio %.2fx)\n", \
            gb / (ms["BM_FindEndstream_FindBytes"] / 1000), gb / (ms["BM_FindEndstream_memmem"] / 1000), \
            ms["BM_FindEndstream_memmem"] / ms["BM_FindEndstream_FindBytes"]
        printf "ForEachJpegStream, stated lengths:    %8.3f ms\n", ms["BM_ForEachJpegStream"]
        printf "ForEachJpegStream, no lengths:        %6.2f GB/s\n", gb / (ms["BM_ForEachJpegStream_NoLengths"] / 1000)
        printf "ScanJpegStreams (pages copied out):   %6.2f GB/s\n", gb / (ms["BM_ScanJpegStreams"] / 1000)
        printf "split: read + scan + write pages:     %8.1f ms\n", ms["BM_SplitFileToJpegFiles"]
        printf "pdfimages -j (mean of %d runs):        %8.1f ms\n", n, pdfimagesMs
        printf "split vs pdfimages -j:                %6.2fx faster\n", pdfimagesMs / ms["BM_SplitFileToJpegFiles"]
        printf "split peak memory / file size:        %6.3f streaming, %.3f copying all pages\n", \
            label["BM_SplitPeakMemory_Streaming"], label["BM_SplitPeakMemory_Copying"]
        printf "WriteImagePdf vs copying the JPEGs:   %6.3f (time ratio; 1.0 = bound by the copy)\n", \
            ms["BM_WriteImagePdf"] / ms["BM_CopyJpegBytesOnly"]
    }' "$tmp/bench.csv"
fi

# seconds and peak resident kB of one command, from GNU time
timed() { /usr/bin/time -f "%e %M" -o "$tmp/time.out" "$@" > /dev/null; cat "$tmp/time.out"; }
# the mean seconds and the largest peak over $runs runs of: $1 label, then the command; $prepare runs first
measure() {
    label=$1; shift
    : > "$tmp/m.out"
    i=0
    while [ "$i" -lt "$runs" ]; do
        eval "$prepare"
        timed "$@" >> "$tmp/m.out"
        i=$((i + 1))
    done
    awk -v label="$label" '{ s += $1; if ($2 > m) m = $2 } END { printf "%s %.3f %d\n", label, s / NR, m }' "$tmp/m.out"
}

qpdf --object-streams=generate "$tmp/big.pdf" "$tmp/objstm.pdf"
rm -f "$tmp/big.pdf"
mkdir -p "$tmp/split" "$tmp/pj"
{
    prepare='rm -f "$tmp/split/"*; sync'
    measure split "$build/split_file" "$tmp/objstm.pdf" "$tmp/split"
    prepare='rm -f "$tmp/pj/"*; sync'
    measure pdfimages pdfimages -j "$tmp/objstm.pdf" "$tmp/pj/p"
    prepare='rm -f "$tmp/copy.pdf"; sync'
    measure cp cp "$tmp/objstm.pdf" "$tmp/copy.pdf"
    # cp hands the copy to the kernel (copy_file_range); cat moves the bytes through user space
    # as the split must.
    measure cat sh -c 'cat "$1" > "$2"' sh "$tmp/objstm.pdf" "$tmp/copy.pdf"
} > "$tmp/split.times"
same=yes
for f in "$tmp/pj/"*.jpg; do
    n=$(basename "$f" .jpg); n=$(printf '%02d' $(expr "${n#p-}" + 1))
    cmp -s "$f" "$tmp/split/p-$n.jpg" || same=no
done
objstmSize=$(wc -c < "$tmp/objstm.pdf")
rm -f "$tmp/copy.pdf" "$tmp/split/"* "$tmp/pj/"*

# About 1 GB: only the split's peak memory.
TARVIX_BENCH_JPEGS="$tmp/jpegs" TARVIX_BENCH_PDF="$tmp/huge.pdf" TARVIX_BENCH_MB=${TARVIX_BENCH_HUGE_MB:-1000} \
    "$build/bench_pdf" --benchmark_filter=BM_CopyJpegBytesOnly > /dev/null 2>&1
hugeSize=$(wc -c < "$tmp/huge.pdf")
prepare='rm -f "$tmp/split/"*'
runs=1 measure split1g "$build/split_file" "$tmp/huge.pdf" "$tmp/split" >> "$tmp/split.times"

awk -v size="$objstmSize" -v huge="$hugeSize" -v same="$same" '
    { t[$1] = $2; m[$1] = $3 }
    END {
        printf "\nSplit through libqpdf, PDF with object streams: %.1f MB (pages equal to pdfimages -j: %s)\n", size / 1e6, same
        printf "split:         %7.3f s   peak %7.1f MiB\n", t["split"], m["split"] / 1024
        printf "pdfimages -j:  %7.3f s   peak %7.1f MiB\n", t["pdfimages"], m["pdfimages"] / 1024
        printf "cp:            %7.3f s   peak %7.1f MiB\n", t["cp"], m["cp"] / 1024
        printf "cat:           %7.3f s   peak %7.1f MiB\n", t["cat"], m["cat"] / 1024
        printf "split vs pdfimages -j: %.2fx faster; split / cp: %.2fx the time; split / cat: %.2fx\n", \
            t["pdfimages"] / t["split"], t["split"] / t["cp"], t["split"] / t["cat"]
        printf "split of %.1f MB: peak %.1f MiB\n", huge / 1e6, m["split1g"] / 1024
    }' "$tmp/split.times"
