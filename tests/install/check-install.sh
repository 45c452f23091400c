#!/usr/bin/env bash
# Installs the build into a temporary prefix, signs it with a throwaway key, and checks the layout:
#   check-install.sh BUILD_DIR SOURCE_DIR HELPER_INSTALL_PATH
set -euo pipefail
build="$1" source="$2" helper_path="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
BV_SIGNING_DIR="$work/keys" bash "$source/scripts/sign" "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
expected=(
  bin/brivane-virur
  libexec/brivane-virur/BrivaneDodevHelper
  libexec/brivane-virur/BrivaneDodevHelper.sig
  lib/systemd/system/com.brivane.Virur.PrivilegedHelper.service
  lib/systemd/system/com.brivane.Virur.PrivilegedHelper.socket
  share/applications/com.brivane.Virur.desktop
  share/icons/hicolor/scalable/apps/com.brivane.Virur.svg
  share/polkit-1/actions/com.brivane.Virur.policy
  lib/sysusers.d/com.brivane.Virur.conf
  lib/tmpfiles.d/com.brivane.Virur.conf
)
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "missing $file"
done
(cd "$prefix" && find . -type f | sort)

helper="$prefix/libexec/brivane-virur/BrivaneDodevHelper"
[ -x "$helper" ] || fail "the helper is not executable"
for exe in "$helper" "$prefix/bin/brivane-virur"; do
  openssl cms -verify -binary -inform DER -in "$exe.sig" -content "$exe" -noverify -out /dev/null 2>/dev/null ||
    fail "signature of $exe does not verify"
done
# A changed byte must break the signature.
cp "$helper" "$work/tampered" && printf 'x' >>"$work/tampered"
if openssl cms -verify -binary -inform DER -in "$helper.sig" -content "$work/tampered" -noverify \
  -out /dev/null 2>/dev/null; then
  fail "a tampered helper still verifies"
fi

# Set-group-id to the group the sysusers.d entry makes and the helper's unit runs in.
application="$prefix/bin/brivane-virur"
[ "$(stat -c %a "$application")" = 2755 ] || fail "the application is not mode 2755: $(stat -c %a "$application")"
[ "$(id -u)" != 0 ] || [ "$(stat -c %u "$application")" = 0 ] || fail "the application is not root's"
grep -qx "g brivane-virur -" "$prefix/lib/sysusers.d/com.brivane.Virur.conf" || fail "sysusers entry"
unit="$prefix/lib/systemd/system/com.brivane.Virur.PrivilegedHelper.service"
grep -qx "Group=brivane-virur" "$unit" || fail "the unit does not run in the group brivane-virur"
if getent group brivane-virur >/dev/null; then
  [ "$(stat -c %G "$application")" = brivane-virur ] || fail "the application is not of the group brivane-virur"
fi
grep -qx "ExecStart=$helper_path" "$unit" || fail "ExecStart is not $helper_path"
grep -qx "ListenStream=/run/com.brivane.Virur.PrivilegedHelper.socket" \
  "$prefix/lib/systemd/system/com.brivane.Virur.PrivilegedHelper.socket" || fail "socket path"
grep -qx "Exec=brivane-virur" "$prefix/share/applications/com.brivane.Virur.desktop" || fail "desktop Exec"
grep -qx "Icon=com.brivane.Virur" "$prefix/share/applications/com.brivane.Virur.desktop" || fail "desktop Icon"
echo "install layout ok"
