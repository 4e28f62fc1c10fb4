#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, then the interface's
# npm packages. Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config nodejs npm
  libwebkit2gtk-4.1-dev libgtk-3-dev libbrotli-dev libsecret-1-dev libgtest-dev
  libcpp-httplib-dev libmicrohttpd-dev nlohmann-json3-dev libre2-dev libssl-dev libqpdf-dev
  fonts-noto-cjk fonts-noto-color-emoji
  xvfb xauth dbus-x11 gnome-keyring xdotool chromium
  poppler-utils libreoffice-writer-nogui clang-format clang-tidy-19
  dpkg-dev file lintian appstream desktop-file-utils debootstrap
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A machine with its own Node.js needs no Debian one.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -r -a missing <<< "${missing[*]}"
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -d ui/node_modules ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
  (cd ui && npm ci --no-audit --no-fund)
fi
