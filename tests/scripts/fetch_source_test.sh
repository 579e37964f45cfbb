#!/usr/bin/env bash
# The source fetch, through throw-away apt configurations written from the machine's own
# entries: once in the one-line form, once in the deb822 form (with a disabled stanza and one
# of another release that must be left out), then a second run without the network, a wrong
# keyring, a pin that does not exist and sources without this release. Fetches Debian's small
# `hello` source package. Ends with "N passed, N failed".
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
fetch="$here/scripts/fetch_source.sh"
. "$here/tests/scripts/checks.sh"

codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
wrong_keyring=/usr/share/keyrings/debian-archive-removed-keys.gpg
# The machine's entries of its release: "URI SUITE COMPONENT" (a dead address is never one of them).
mapfile -t entries < <(apt-get indextargets --no-release-info --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' |
                       awk -v r="$codename" '$1 == "deb" && ($3 == r || $3 == r "-security") { print $2, $3, $4 }' | sort -u)
if [ ${#entries[@]} -eq 0 ]; then echo "FAIL  the machine has no apt source of $codename"; echo "0 passed, 1 failed"; exit 1; fi

first_uri=$(set -- ${entries[0]}; echo "$1")  # the machine's own archive, for entries that must be left out

one_line() {  # one_line DIR KEYRING
  mkdir -p "$1/sources.list.d"
  : >"$1/sources.list"
  local e
  for e in "${entries[@]}"; do set -- "$1" "$2" $e; echo "deb [signed-by=$2] $3 $4 $5" >>"$1/sources.list"; done
}
deb822() {  # deb822 DIR KEYRING
  mkdir -p "$1/sources.list.d"
  : >"$1/sources.list"
  local e dir=$1 key=$2
  {
    echo "# written by the test"
    echo "Types: deb"
    echo "URIs: ${first_uri}disabled-stanza/"
    echo "Suites: $codename"
    echo "Components: main"
    echo "Enabled: no"
    echo
    echo "Types: deb"
    echo "URIs: ${first_uri}other-release/"
    echo "Suites: not-$codename"
    echo "Components: main"
    for e in "${entries[@]}"; do
      set -- $e
      printf '\nTypes: deb\nURIs: %s\nSuites: %s\nComponents: %s\nSigned-By: %s\n' "$1" "$2" "$3" "$key"
    done
  } >"$dir/sources.list.d/machine.sources"
}
# Unpacked, with Debian's changelog naming the version that the stamp and the log name.
unpacked_ok() {  # unpacked_ok OUTPUT-FILE LOG-FILE
  local dir version
  dir=$(tail -n 1 "$1")
  [ -f "$dir/debian/changelog" ] && [ -f "$dir/configure.ac" ] || return 1
  version=$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' "$dir/debian/changelog")
  grep -qF "hello $version unpacked into $dir" "$2"
}

# The two forms, each into a root of its own.
for form in one_line deb822; do
  "$form" "$work/etc-$form" "$keyring"
  "$fetch" --apt-etc "$work/etc-$form" --root "$work/root-$form" hello >"$work/out-$form" 2>"$work/log-$form"
  check "$form: fetched and unpacked" unpacked_ok "$work/out-$form" "$work/log-$form"
done
check "deb822: the disabled stanza and the other release are left out" \
  bash -c "! grep -q -e disabled-stanza -e other-release '$work/root-deb822/apt/etc/sources.list'"
check "both forms give the same source entries" \
  cmp -s "$work/root-one_line/apt/etc/sources.list" "$work/root-deb822/apt/etc/sources.list"

# A second run does nothing: with every proxy dead it still answers, with the same folder.
http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 \
  "$fetch" --apt-etc "$work/etc-one_line" --root "$work/root-one_line" hello >"$work/out-again" 2>"$work/log-again"
check "a second run does nothing and names the same folder" \
  bash -c "cmp -s '$work/out-one_line' '$work/out-again' && [ ! -s '$work/log-again' ]"

# The signatures are checked: a keyring that does not sign the archive stops the fetch.
if [ -f "$wrong_keyring" ]; then
  one_line "$work/etc-wrong" "$wrong_keyring"
  "$fetch" --apt-etc "$work/etc-wrong" --root "$work/root-wrong" hello >"$work/out-wrong" 2>"$work/log-wrong"
  rc=$?
  check "a wrong keyring fails and unpacks nothing" bash -c "[ $rc -ne 0 ] && [ ! -e '$work/root-wrong/hello/.unpacked' ]"
fi

# A pin that the archive does not carry fails; the unpacked folder of an earlier run is not taken for it.
"$fetch" --apt-etc "$work/etc-one_line" --root "$work/root-one_line" --pin 0.0-0 hello >"$work/out-pin" 2>"$work/log-pin"
rc=$?
check "a pinned version the archive lacks fails and keeps the earlier folder" \
  bash -c "[ $rc -ne 0 ] && [ ! -s '$work/out-pin' ] && [ -f \"\$(tail -n 1 '$work/out-one_line')/debian/changelog\" ]"

# Sources without this release: a clear failure, not a fetch from somewhere else.
mkdir -p "$work/etc-none/sources.list.d"
echo "deb [signed-by=$keyring] $first_uri not-$codename main" >"$work/etc-none/sources.list"
"$fetch" --apt-etc "$work/etc-none" --root "$work/root-none" hello >/dev/null 2>"$work/log-none"
rc=$?
check "no source of this release: fails and says so" bash -c "[ $rc -ne 0 ] && grep -q 'no apt source of the release' '$work/log-none'"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
