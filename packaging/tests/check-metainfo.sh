#!/usr/bin/env bash
# The metainfo passes appstreamcli without warnings, launches the desktop entry of its id,
# and its newest release is the version being built.
# usage: check-metainfo.sh FILE APP_ID VERSION
set -uo pipefail
file=$1 app_id=$2 version=$3

if ! appstreamcli validate --no-net --explain "$file"; then
  echo "FAIL: appstreamcli validate found problems in $file" >&2
  exit 1
fi
if ! grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$file"; then
  echo "FAIL: the launchable is not $app_id.desktop" >&2
  exit 1
fi
newest=$(grep -o '<release version="[^"]*"' "$file" | head -n1 | cut -d'"' -f2)
if [ "$newest" != "$version" ]; then
  echo "FAIL: the newest release is '$newest', the project is $version" >&2
  exit 1
fi
if ! grep -q '<screenshot type="default">' "$file"; then
  echo "FAIL: no default screenshot" >&2
  exit 1
fi
echo "ok: $file"
