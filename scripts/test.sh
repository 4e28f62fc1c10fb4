#!/usr/bin/env bash
# Set up, build and run every test: the interface's unit tests, the host's
# unit and functional tests (real window under Xvfb, with a session bus and an
# unlocked keyring for the secret store), and the end-to-end tests in Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

echo "== interface: type check and unit tests"
(cd ui && npx tsc --noEmit && npx vitest run)

echo "== host: unit and functional tests"
dbus-run-session -- sh -c '
  printf %s test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  xvfb-run -a -s "-screen 0 1400x900x24" ctest --test-dir build --output-on-failure
'

echo "== end to end in Chromium"
(cd ui && UI_DIST=../build/host/ui-stage/dist npx vitest run --config vitest.e2e.config.ts)
