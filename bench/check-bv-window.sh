#!/usr/bin/env bash
# bv-window must see the leftover scan of the application it selects although the background sizes
# re-sort the sidebar while it waits for the first selection's scan. The home holds Good.app, a bundle
# whose Info.plist is 9 MB of 300,000 short strings, and a larger bundle whose folder name is 255 bytes,
# which its size moves above Good.
#   check-bv-window.sh BV-WINDOW
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
  -*) echo "check-bv-window.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
  "") echo "check-bv-window.sh: which bv-window? (see --help)" >&2; exit 2 ;;
esac
window="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

info() { # identifier name
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
  printf '\t<key>CFBundleIdentifier</key>\n\t<string>%s</string>\n' "$1"
  printf '\t<key>CFBundleName</key>\n\t<string>%s</string>\n' "$2"
}
apps="$home/Applications"
mkdir -p "$home/Library/Caches" "$apps/Good.app/Contents" "$apps/Big.app/Contents"
{ info com.example.Good Good; printf '</dict>\n</plist>\n'; } > "$apps/Good.app/Contents/Info.plist"
{
  info com.example.Big Big
  printf '\t<key>Strings</key>\n\t<array>\n'
  seq 300000 | awk '{ printf "\t\t<string>item-%06d</string>\n", $1 }'
  printf '\t</array>\n</dict>\n</plist>\n'
} > "$apps/Big.app/Contents/Info.plist"
long="$apps/$(printf 'L%.0s' $(seq 251)).app"
mkdir -p "$long/Contents"
{ info com.example.Long Long; printf '</dict>\n</plist>\n'; } > "$long/Contents/Info.plist"
head -c 200000 /dev/zero > "$long/Contents/payload"

timeout 120 "$window" --home "$home" --app Good > "$home/figures"
cat "$home/figures"
# Both starts scanned Good, which was still the selection: "leftovers 0", not -1.
test "$(grep -c $'^start\t[12]\tleftovers\t0\t' "$home/figures")" -eq 2
