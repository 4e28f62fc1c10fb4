#!/usr/bin/env bash
# Builds the Debian package from a release build installed under /usr:
# build-package/package/inkwren_<version>_<arch>.deb (its path is the last line
# printed). With --check it then checks the package: the files it carries
# (dpkg-deb -c), its dependencies (read by dpkg-shlibdeps), the desktop entry,
# the AppStream metadata and lintian, which must report no error.
#
# usage: bash scripts/package.sh [--check] [--build-dir DIR]
#   --build-dir packages a build tree already configured by scripts/build.sh
#   instead (the test command does: no second compile); what it checks is the
#   same, the programs carry that build's flags.
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
dir=""
while (($#)); do
  case "$1" in
    --check) check=true ;;
    --build-dir) dir=${2:?}; shift ;;
    *) echo "usage: $0 [--check] [--build-dir DIR]" >&2; exit 2 ;;
  esac
  shift
done

if [ -n "$dir" ]; then
  [ -f "$dir/CPackConfig.cmake" ] || { echo "package: $dir is not a configured build tree" >&2; exit 1; }
  cmake --build "$dir" -j"$(nproc)" --target duskfern duskfern-review review_data packaging_docs >/dev/null
else
  dir=build-package
  # Debian's hardening flags, all of them, as a package built by Debian gets them.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cppflags=$(dpkg-buildflags --get CPPFLAGS)
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DDUSKFERN_TESTS=OFF \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
  cmake --build "$dir" -j"$(nproc)" >/dev/null
fi
rm -rf "$dir/package"
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/package/inkwren_*.deb)

if $check; then
  echo "== package: contents"
  contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
  missing=0
  expect() {
    grep -qxF "./$1" <<<"$contents" || { echo "missing from the package: /$1" >&2; missing=1; }
  }
  expect usr/bin/inkwren
  expect usr/bin/duskfern-review
  expect usr/share/applications/org.duskfern.inkwren.desktop
  expect usr/share/metainfo/org.duskfern.inkwren.metainfo.xml
  for size in 16 24 32 48 64 128 256 512; do expect "usr/share/icons/hicolor/${size}x${size}/apps/inkwren.png"; done
  expect usr/share/icons/hicolor/scalable/apps/inkwren.svg
  for pack in $(cd services/review/data && find . -name '*.json' | sed 's|^\./||'); do
    expect "usr/share/duskfern/review-data/$pack"
  done
  expect usr/share/duskfern/review-data/assets/manifest-stable.json
  expect usr/share/doc/inkwren/copyright
  expect usr/share/doc/inkwren/changelog.gz
  expect usr/share/man/man1/inkwren.1.gz
  expect usr/share/man/man1/duskfern-review.1.gz
  outside=$(grep -v '^\./usr/\(bin\|share\)/' <<<"$contents" | grep -vxF -e ./ -e ./usr/ || true)
  [ -z "$outside" ] || { echo "files outside /usr/bin and /usr/share: $outside" >&2; missing=1; }
  ((missing == 0))
  echo "$(grep -vc '/$' <<<"$contents") files"

  echo "== package: control"
  dpkg-deb -f "$deb" Package Version Architecture Installed-Size Depends Recommends
  [ "$(dpkg-deb -f "$deb" Version)" = "$(sed -n 's/^project(duskfern VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ]
  dpkg-deb -f "$deb" Depends | grep -q 'libwebkit2gtk-4.1-0' ||
    { echo "the dependencies were not read from the programs' libraries" >&2; exit 1; }

  echo "== package: desktop entry and AppStream metadata"
  unpacked=$(mktemp -d)
  trap 'rm -rf "$unpacked"' EXIT
  dpkg-deb -x "$deb" "$unpacked"
  desktop-file-validate "$unpacked/usr/share/applications/org.duskfern.inkwren.desktop"
  appstreamcli validate --no-net "$unpacked/usr/share/metainfo/org.duskfern.inkwren.metainfo.xml"
  grep -q "<release version=\"$(dpkg-deb -f "$deb" Version)\"" "$unpacked/usr/share/metainfo/org.duskfern.inkwren.metainfo.xml"
  file "$unpacked/usr/bin/inkwren" "$unpacked/usr/bin/duskfern-review" | grep -c ', stripped' | grep -qx 2 ||
    { echo "the programs are not stripped" >&2; exit 1; }

  echo "== package: lintian"
  lintian --fail-on error --info "$deb"
  echo "package size: $(stat -c %s "$deb") bytes; installed: $(dpkg-deb -f "$deb" Installed-Size) KiB"
fi
echo "$deb"
