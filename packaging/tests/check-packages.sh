#!/usr/bin/env bash
# Builds the Debian packages from the build tree into a temporary folder, checks that each one
# holds what the install rules put in it and that lintian finds no error in it (its warnings
# are shown).
# usage: check-packages.sh BUILD_DIR VERSION APP_ID PACKAGE...
set -uo pipefail
build=$1 version=$2 app_id=$3
shift 3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; status=1; }
status=0

if ! cpack --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi

# Prints one file of a package.
member() { dpkg-deb --fsys-tarfile "$1" | tar -xO "$2"; }

for package in "$@"; do
  debs=("$tmp/${package}_${version}_"*.deb)
  deb=${debs[0]}
  if [ ! -f "$deb" ]; then
    fail "cpack made no $package package"
    continue
  fi
  echo "== $(basename "$deb")"
  dpkg-deb -c "$deb" | awk '{print $1, $6}' >"$tmp/$package.files"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"

  case $package in
    quillory)
      expected=(./usr/bin/quillory
                ./usr/share/man/man1/quillory.1.gz
                "./usr/share/applications/$app_id.desktop"
                "./usr/share/icons/hicolor/scalable/apps/$app_id.svg"
                "./usr/share/metainfo/$app_id.metainfo.xml")
      # One from dpkg-shlibdeps, the others loaded at run time.
      needed=(libqt6quick6 qml6-module-qtquick-controls qml6-module-qtquick-layouts
              qml6-module-qtqml-workerscript qt6-qpa-plugins fonts-roboto-unhinted)
      ;;
    quillory-server)
      expected=(./usr/bin/quillory-server
                ./usr/share/man/man1/quillory-server.1.gz
                ./lib/systemd/system/quillory-server.service
                ./etc/quillory/server.env
                ./usr/share/doc/quillory-server/examples/nginx-site.conf)
      needed=(libsoci-core4.0 libsodium23 adduser)
      ;;
    *)
      fail "no expectations for $package"
      continue
      ;;
  esac
  expected+=("./usr/share/doc/$package/copyright" "./usr/share/doc/$package/changelog.gz")
  for path in "${expected[@]}"; do
    grep -q " $path\$" "$tmp/$package.files" || fail "$package lacks $path"
  done
  for dep in "${needed[@]}"; do
    grep -qE "(^|[ ,|])$dep( |,|\$)" <<<"$depends" || fail "$package does not depend on $dep"
  done

  if [ "$package" = quillory-server ]; then
    unit=$(member "$deb" ./lib/systemd/system/quillory-server.service)
    grep -qx 'ExecStart=/usr/bin/quillory-server $QUILLORY_SERVER_OPTS' <<<"$unit" ||
      fail "the unit does not start /usr/bin/quillory-server"
    grep -qx 'EnvironmentFile=-/etc/quillory/server.env' <<<"$unit" ||
      fail "the unit does not read /etc/quillory/server.env"
    grep -q '^-rw------- ./etc/quillory/server.env$' "$tmp/$package.files" ||
      fail "server.env is readable by others than root"
    dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/quillory/server.env ||
      fail "server.env is not a conffile"
    man=$(member "$deb" ./usr/share/man/man1/quillory-server.1.gz | gzip -dc)
    grep -q 'job\\-lease' <<<"$man" || fail "the man page lacks the options"
    grep -q '^\.SH ENVIRONMENT' <<<"$man" || fail "the man page lacks its ENVIRONMENT section"
    grep -q "$build" <<<"$man" && fail "the man page names the build folder"
  fi

  # lintian exits non-zero on errors only; warnings and notes are printed.
  lintian --fail-on error --display-info "$deb" ||
    fail "lintian found errors in $package"
done
exit $status
