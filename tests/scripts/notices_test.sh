#!/usr/bin/env bash
# The third-party notices of a Windows build folder (after its build): each library built from a
# Debian source is named with the version dpkg-parsechangelog reads and carries its license files
# whole; each prebuilt package with the version dpkg has; and with any one declaration taken out
# of the manifest, the check refuses that library's files and writes nothing.
#   tests/scripts/notices_test.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: notices_test.sh BUILD_DIR}" && pwd)
manifest=$build/notices-manifest.cmake
notices=$build/THIRD-PARTY-NOTICES.txt
. "$here/tests/scripts/checks.sh"
field() {  # field INDEX NAME: one declaration's value in the manifest
  sed -n "s/^set(notice_$1_$2 \[==\[\(.*\)\]==\])\$/\1/p" "$manifest"
}
tr -d '\r' <"$notices" >"$work/notices"
count=$(sed -n 's/^set(notice_count \([0-9]*\))$/\1/p' "$manifest")

for i in $(seq 0 $((count - 1))); do
  name=$(field "$i" name)
  src=$(field "$i" source)
  texts=()
  if [ -n "$src" ]; then
    owned=$(field "$i" links | tr ';' '\n')
    heading="$name (Debian source package $(dpkg-parsechangelog -l "$src/debian/changelog" -S Source)"
    heading="$heading $(dpkg-parsechangelog -l "$src/debian/changelog" -S Version))"
    texts=("$src/debian/copyright")
    for t in $(field "$i" texts | tr ';' ' '); do [ -f "$src/$t" ] && texts+=("$src/$t"); done
  else
    package=$(dpkg-query -S "$(field "$i" package_of)" | sed 's/:.*//')
    owned=$(dpkg-query -L "$package")
    if [ "$(field "$i" no_notice)" != TRUE ]; then
      heading="$name (Debian package $package $(dpkg-query -W -f '${Version}' "$package"))"
      texts=("/usr/share/doc/$package/copyright")
    fi
  fi
  [ ${#texts[@]} -eq 0 ] || check "$heading: named, with ${#texts[@]} license file(s) whole" \
    python3 -c 'import sys; n = open(sys.argv[1]).read(); sys.exit(not (("\n" + sys.argv[2] + "\n") in n and
                all(open(t).read().replace("\r\n", "\n") in n for t in sys.argv[3:])))' \
    "$work/notices" "$heading" "${texts[@]}"

  # The same link with this declaration gone: the build step must fail on the library's files.
  { cat "$manifest"; echo "set(notice_${i}_links \"\")"; echo "set(notice_${i}_package_of \"\")"; } >"$work/manifest"
  cmake -DMANIFEST="$work/manifest" -DMAP="$build/TarvixTool.map" -DBINARY_DIR="$build" -DOUTPUT="$work/out.txt" \
        -P "$here/cmake/notices_build.cmake" >"$work/log" 2>&1
  rc=$?
  # Named as uncovered: some of the library's files, and only those.
  sed -n 's|^    \(/.*\)$|\1|p' "$work/log" | sort -u >"$work/uncovered"
  echo "$owned" | xargs -r realpath -m | sort -u >"$work/owned"
  check "without the $name declaration the check fails on its files alone and writes nothing" \
    bash -c "[ $rc -ne 0 ] && [ -s '$work/uncovered' ] && [ -z \"\$(comm -23 '$work/uncovered' '$work/owned')\" ] &&
             [ ! -e '$work/out.txt' ]"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
