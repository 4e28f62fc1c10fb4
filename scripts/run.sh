#!/usr/bin/env bash
# Set up, build and start the app with its review service beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
# The review service on 127.0.0.1:8788 stops with the app. If one is already
# running there, this one says so and exits, and the app uses the running one.
build/services/review/duskfern-review &
service=$!
trap 'kill "$service" 2>/dev/null || true' EXIT
build/host/duskfern
