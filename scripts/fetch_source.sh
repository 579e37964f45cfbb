#!/usr/bin/env bash
# Fetches and unpacks one of Debian's source packages for the build (libwebp, qpdf,
# libjpeg-turbo ...): the version the machine's own release carries, security updates
# included, so the Windows program links the same library the machine runs.
#
#   scripts/fetch_source.sh [--pin VERSION] [--root DIR] [--apt-etc DIR] PACKAGE
#
# The archive is the one the machine already reaches: the deb-src entries are derived from its
# apt sources (one-line sources.list and deb822 .sources files alike), for its release, the
# release's updates and its security suite, so a mirror or a proxy works as it does for apt.
# apt checks the files against the archive's signatures and dpkg-source applies Debian's
# patches. Lists, state and cache are private folders under build/ (the system's apt state is
# not touched). A second run finds the unpacked folder and does nothing.
#
#   --pin VERSION   take exactly this version instead of the newest one
#   --root DIR      where the sources and the private apt state go (default build/deb-src)
#   --apt-etc DIR   read the sources from DIR/sources.list and DIR/sources.list.d instead of
#                   the system's (the tests use a throw-away configuration)
# Prints the unpacked folder's absolute path as its last line; logs to stderr.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

pin=""
root="$here/build/deb-src"
apt_etc=""
package=""
while [ $# -gt 0 ]; do
  case $1 in
    --pin) pin=${2:?--pin needs a version}; shift 2 ;;
    --root) root=${2:?--root needs a folder}; shift 2 ;;
    --apt-etc) apt_etc=${2:?--apt-etc needs a folder}; shift 2 ;;
    -*) echo "fetch_source: unknown option $1" >&2; exit 2 ;;
    *) [ -z "$package" ] || { echo "fetch_source: one package at a time" >&2; exit 2; }; package=$1; shift ;;
  esac
done
[ -n "$package" ] || { echo "usage: fetch_source.sh [--pin VERSION] [--root DIR] [--apt-etc DIR] PACKAGE" >&2; exit 2; }
log() { echo "fetch_source: $*" >&2; }

mkdir -p "$root"
root=$(cd "$root" && pwd)
pkg_dir="$root/$package"
stamp="$pkg_dir/.unpacked"

# The stamp names the version and the folder; with a pin only that version will do.
if [ -f "$stamp" ]; then
  read -r have_version have_folder <"$stamp" || true
  if [ -n "${have_folder:-}" ] && [ -d "$pkg_dir/$have_folder" ] && { [ -z "$pin" ] || [ "$pin" = "$have_version" ]; }; then
    echo "$pkg_dir/$have_folder"
    exit 0
  fi
fi

command -v dpkg-source >/dev/null || { log "dpkg-source missing (scripts/deps.sh installs dpkg-dev)"; exit 1; }

codename=""
if [ -r /etc/os-release ]; then codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}"); fi
[ -n "$codename" ] || { log "the release's code name is not in /etc/os-release"; exit 1; }

system_opts=()
if [ -n "$apt_etc" ]; then
  apt_etc=$(cd "$apt_etc" && pwd)
  system_opts=(-o "Dir::Etc::SourceList=$apt_etc/sources.list" -o "Dir::Etc::SourceParts=$apt_etc/sources.list.d")
fi

# Signed-By of the entry apt names as FILE:N (N: the line of a one-line list, or the stanza of
# a deb822 file). An inline key of a deb822 stanza is written out as a keyring of our own.
signed_by_of() {
  local file=${1%:*} n=${1##*:}
  case $file in
    *.sources)
      awk -v want="$n" -v keyfile="$apt_dir/inline-key-$(basename "$file")-$n.asc" '
        /^#/ { next }
        /^[ \t]*$/ { inpara = 0; field = ""; next }
        {
          if (!inpara) { inpara = 1; stanza++ }
          if (stanza != want) next
          if ($0 ~ /^[ \t]/) {
            if (field == "signed-by") {
              line = $0; sub(/^[ \t]/, "", line); if (line == ".") line = ""
              if (!inline) printf "" > keyfile
              print line >> keyfile; inline = 1
            }
            next
          }
          field = tolower(substr($0, 1, index($0, ":") - 1))
          if (field == "signed-by") {
            value = substr($0, index($0, ":") + 1); gsub(/^[ \t]+|[ \t]+$/, "", value)
            gsub(/[ \t]+/, ",", value); result = value
          }
        }
        END { if (inline) print keyfile; else if (result != "") print result }
      ' "$file" ;;
    *)
      sed -n "${n}p" "$file" | sed -n 's/.*\[\([^]]*\)\].*/\1/p' | tr ' ' '\n' | sed -n 's/^signed-by=//p' | head -n 1 ;;
  esac
}

apt_dir="$root/apt"
mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/etc/sources.list.d" \
         "$apt_dir/etc/preferences.d"
list="$apt_dir/etc/sources.list"
# apt itself reads the machine's sources (both forms, disabled entries left out); we keep the
# entries of this release and turn them into source entries. The release comes first: where
# it and its security suite carry the same version, apt takes the first, and a security
# archive need not hold every file of it (an upstream signature, say).
entries=$(apt-get "${system_opts[@]}" indextargets --no-release-info \
            --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT) $(SOURCESENTRY)' 2>/dev/null |
          awk -v r="$codename" '($1 == "deb" || $1 == "deb-src") {
                 rank = ($3 == r) ? 1 : ($3 == r "-updates") ? 2 : ($3 == r "-security") ? 3 : 0
                 if (rank) print rank, $0 }' |
          sort -u | sort -s -n -k1,1 | cut -d' ' -f2-) || true
[ -n "$entries" ] || { log "no apt source of the release $codename in the machine's configuration"; exit 1; }
: >"$list.new"
while read -r _ uri suite component entry; do
  key=$(signed_by_of "$entry" || true)
  opts=""
  [ -z "$key" ] || opts="[signed-by=$key] "
  line="deb-src ${opts}$uri $suite $component"
  grep -qxF "$line" "$list.new" || echo "$line" >>"$list.new"
done <<<"$entries"
mv "$list.new" "$list"
: >"$apt_dir/state/status"

# Only our own list, state and cache; downloads run as the calling user so the private folders
# stay writable. The rest of the machine's apt configuration (proxies, keyrings) still holds.
apt_opts=(-o "Dir::Etc::SourceList=$list"
          -o "Dir::Etc::SourceParts=$apt_dir/etc/sources.list.d"
          -o "Dir::Etc::Preferences=$apt_dir/etc/preferences"
          -o "Dir::Etc::PreferencesParts=$apt_dir/etc/preferences.d"
          -o "Dir::State=$apt_dir/state"
          -o "Dir::State::status=$apt_dir/state/status"
          -o "Dir::Cache=$apt_dir/cache"
          -o "APT::Sandbox::User=$(id -un)"
          -o "Acquire::Languages=none"
          -o "APT::Get::AllowUnauthenticated=false"
          -o "Acquire::AllowInsecureRepositories=false")

# One index download serves every package fetched in the next hour with the same sources.
fresh="$apt_dir/state/.updated"
if [ ! -f "$fresh" ] || ! cmp -s "$list" "$fresh" || [ -n "$(find "$fresh" -mmin +60)" ]; then
  apt-get "${apt_opts[@]}" -q update >&2
  cp "$list" "$fresh"
fi

if [ -n "$pin" ]; then
  version=$pin
else
  version=""
  for v in $(apt-cache "${apt_opts[@]}" showsrc --only-source "$package" 2>/dev/null | sed -n 's/^Version: //p'); do
    if [ -z "$version" ] || dpkg --compare-versions "$v" gt "$version"; then version=$v; fi
  done
  [ -n "$version" ] || { log "no source package $package in the release $codename"; exit 1; }
fi

# Into a fresh folder first: a failed fetch leaves the earlier one as it was.
incoming="$root/.incoming-$package"
rm -rf "$incoming"
mkdir -p "$incoming"
# apt-get source checks the .dsc and the tarballs against the signed index before dpkg-source
# unpacks them.
(cd "$incoming" && apt-get "${apt_opts[@]}" -q source --only-source "$package=$version") >&2
upstream=${version#*:}
upstream=${upstream%-*}
folder="$package-$upstream"
[ -d "$incoming/$folder" ] || { log "nothing unpacked at $incoming/$folder"; exit 1; }
echo "$version $folder" >"$incoming/.unpacked"
rm -rf "$pkg_dir"
mv "$incoming" "$pkg_dir"
log "$package $version unpacked into $pkg_dir/$folder"
echo "$pkg_dir/$folder"
