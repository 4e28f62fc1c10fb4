#!/usr/bin/env bash
# Set up, build and run every test: the interface's unit tests, the host's
# unit and functional tests (real window under Xvfb, with a session bus and an
# unlocked keyring for the secret store), and the end-to-end tests (Chromium,
# and the app window driven by its probe), then the Debian package, built and
# checked (its installation in a clean root is scripts/package-test.sh, slow).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/lint.sh
bash scripts/build.sh
bash scripts/tidy.sh

echo "== interface: unit tests"
(cd ui && npx vitest run)

echo "== host: unit and functional tests"
# The keyring daemon gets a home of its own whose login keyring is the default
# collection, so storing a secret never waits on a prompt.
keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
mkdir -p "$keyring_home/.local/share/keyrings"
printf login >"$keyring_home/.local/share/keyrings/default"
DUSKFERN_REQUIRE_SECRET_STORE=1 KEYRING_HOME="$keyring_home" dbus-run-session -- sh -c '
  printf %s test | HOME="$KEYRING_HOME" gnome-keyring-daemon --unlock --components=secrets >/dev/null
  xvfb-run -a -s "-screen 0 1400x900x24" ctest --test-dir build --output-on-failure
'

echo "== end to end: Chromium, and the app window through its probe"
(cd ui && UI_DIST=../build/host/ui-stage/dist npx vitest run --config vitest.e2e.config.ts)

echo "== package: contents, metadata and lintian"
bash scripts/package.sh --check --build-dir build
