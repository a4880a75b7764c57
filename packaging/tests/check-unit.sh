#!/usr/bin/env bash
# The unit as `cmake --install` writes it for /usr passes `systemd-analyze verify` (the binary
# it starts must exist, so the check runs on a staged root) and keeps its sandbox: the exposure
# `systemd-analyze security` computes stays under a threshold.
# usage: check-unit.sh BUILD_DIR UNIT_DIR EXPOSURE_THRESHOLD(0-100)
set -uo pipefail
build=$1 unit_dir=$2 threshold=$3

if ! systemd-analyze --version >/dev/null 2>&1; then
  echo "SKIP: systemd-analyze cannot run here" >&2
  exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root

if ! DESTDIR=$root cmake --install "$build" --component server --prefix /usr >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  echo "FAIL: cmake --install of the server component" >&2
  exit 1
fi
unit=$root$unit_dir/quillory-server.service
if [ ! -f "$unit" ]; then
  echo "FAIL: no unit at $unit_dir/quillory-server.service" >&2
  exit 1
fi
# The targets the unit is ordered against come from the host.
cp -a -n "$unit_dir/." "$root$unit_dir/"

status=0
# verify exits 0 on unknown keys and only prints them: any output is a finding.
out=$(systemd-analyze verify --man=no --root="$root" quillory-server.service 2>&1)
rc=$?
if [ $rc -ne 0 ] || [ -n "$out" ]; then
  printf '%s\n' "$out" >&2
  echo "FAIL: systemd-analyze verify" >&2
  status=1
fi

if ! systemd-analyze security --offline=yes --root="$root" --threshold="$threshold" \
     quillory-server.service >"$tmp/security.log" 2>&1; then
  cat "$tmp/security.log" >&2
  echo "FAIL: exposure over $threshold" >&2
  status=1
else
  tail -n1 "$tmp/security.log"
fi
exit $status
