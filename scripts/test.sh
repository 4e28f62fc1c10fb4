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

echo "== host and service under AddressSanitizer and UndefinedBehaviorSanitizer"
# A second build of only the tests that exercise memory the most: the service
# as a real process (its HTTP layer, hostile clients, jobs, packs) and the
# host's unit tests. Any finding ends the process with an error.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
asan_tests=(review_service_test review_asset_service_test review_api_test review_jobs_test host_unit_tests
  review_channel_test)
cmake --build build-asan -j"$(nproc)" --target duskfern-review review_data "${asan_tests[@]}"
export ASAN_OPTIONS=abort_on_error=1:detect_stack_use_after_return=1 UBSAN_OPTIONS=print_stacktrace=1
for t in review_asset_service_test review_api_test review_jobs_test; do
  build-asan/services/review/tests/$t
done
# The sanitizers' shadow memory alone is about 70 MB: the memory bound is checked in the plain build.
build-asan/services/review/tests/review_service_test --gtest_filter='-*stays_small'
# Build time on two shared cores: about 21 minutes for the service part, measured.
build-asan/host/tests/host_unit_tests
build-asan/host/tests/review_channel_test
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== end to end: Chromium, and the app window through its probe"
(cd ui && UI_DIST=../build/host/ui-stage/dist npx vitest run --config vitest.e2e.config.ts)

echo "== package: contents, metadata and lintian"
bash scripts/package.sh --check --build-dir build
