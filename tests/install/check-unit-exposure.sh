#!/usr/bin/env bash
# Measures the configured helper unit's exposure offline, as systemd rates it, and fails above 3.0:
#   check-unit-exposure.sh UNIT_FILE
set -euo pipefail
unit="$1"
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIP: systemd-analyze is not installed (scripts/setup installs the systemd package)"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Under its installed name, so that the report names it.
cp "$unit" "$work/com.brivane.Virur.PrivilegedHelper.service"
report="$(systemd-analyze security --offline=true --no-pager "$work/com.brivane.Virur.PrivilegedHelper.service" 2>&1)"
echo "$report" | grep -v '✓'
score="$(echo "$report" | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')"
[ -n "$score" ] || { echo "FAIL: no exposure level in the report" >&2; exit 1; }
awk -v s="$score" 'BEGIN { exit !(s <= 3.0) }' || { echo "FAIL: exposure $score is above 3.0" >&2; exit 1; }
echo "exposure $score"
