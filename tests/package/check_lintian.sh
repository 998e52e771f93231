#!/usr/bin/env bash
# Debian's own checker on the package zandor-app of this build: no error. What the
# instrument's layout below /opt brings is overridden in the package itself
# (package/lintian-overrides), with its reason; warnings are shown. Where
# lintian is not installed (tools/install-deps installs it) the test is reported as
# skipped (status 77), never as passed.
#   check_lintian.sh <folder of the built package>
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }

shopt -s nullglob
debs=("$1"/zandor-app_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one zandor-app package in $1, found ${#debs[@]}"
if ! command -v lintian >/dev/null; then
  echo "SKIP: lintian is not installed"
  exit 77
fi
# Run as root (as CI does) it says so first; that line is not about the package.
report=$(lintian --fail-on error --display-level '>=warning' "${debs[0]}" 2>&1) ||
  fail "lintian finds errors in $(basename "${debs[0]}"):
$report"
! grep -q '^E: ' <<<"$report" || fail "lintian reports errors: $report"
grep '^W: ' <<<"$report" || true
echo "lintian finds no error in $(basename "${debs[0]}")"
