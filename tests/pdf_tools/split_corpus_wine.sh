#!/bin/sh
# The split of the Windows program on PDFs made by other programs on this machine: makes the
# corpus (make_split_corpus.py), runs the Windows suite's corpus case under Wine on it (page files
# under names outside any code page), and judges the files with pdfimages (judge_split.py).
#   tests/pdf_tools/split_corpus_wine.sh WINDOWS_TESTS_EXE
# WINEPREFIX as for the suite (scripts/wine-run.sh picks the build's own when unset).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$here/make_split_corpus.py" "$tmp"
TARVIX_SPLIT_CORPUS="Z:$(echo "$tmp" | tr / '\\')" WINEDEBUG=-all \
    "$here/../../scripts/wine-run.sh" "$exe" --gtest_filter='PdfSplitTest.CorpusFromOtherProgramsSplitsForTheJudge' \
    --gtest_color=no > "$tmp/suite.log" 2>&1 || true
tail -n 3 "$tmp/suite.log"
# The case must have run and passed: a skip or a missing case would leave the judge nothing.
grep -q '^\[       OK \] PdfSplitTest.CorpusFromOtherProgramsSplitsForTheJudge' "$tmp/suite.log" ||
    { cat "$tmp/suite.log"; echo "the Windows corpus case did not pass"; exit 1; }
"$here/judge_split.py" "$tmp" "$tmp/out" "$(printf '\303\251t\303\251-\346\227\245\346\234\254-')"
