#!/usr/bin/env bash
# Set up, build and start the app. The app starts its review service itself
# (or uses the one it recorded for this user, once that proves itself) and stops it when it closes.
set -euo pipefail
# Files to open, named relative to where the script was started.
files=()
for f in "$@"; do files+=("$(realpath -m -- "$f")"); done
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec build/host/duskfern "${files[@]}"
