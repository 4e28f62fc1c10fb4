#!/usr/bin/env bash
# Set up, build and start the app. The app starts its review service itself
# (or uses one already running on 127.0.0.1:8788) and stops it when it closes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec build/host/duskfern "$@"
