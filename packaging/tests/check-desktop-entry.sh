#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate without errors or warnings (hints are
# advice only) and names the application id as its icon.
# usage: check-desktop-entry.sh FILE APP_ID
set -uo pipefail
file=$1 app_id=$2

out=$(desktop-file-validate "$file" 2>&1)
rc=$?
[ -n "$out" ] && printf '%s\n' "$out"
if [ $rc -ne 0 ] || grep -qE ': (error|warning):' <<<"$out"; then
  echo "FAIL: desktop-file-validate found problems in $file" >&2
  exit 1
fi
if [ "$(basename "$file" .desktop)" != "$app_id" ]; then
  echo "FAIL: the desktop file is not named after $app_id" >&2
  exit 1
fi
if ! grep -qx "Icon=$app_id" "$file"; then
  echo "FAIL: the icon is not $app_id" >&2
  exit 1
fi
echo "ok: $file"
