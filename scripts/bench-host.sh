#!/usr/bin/env bash
# Prints the host's figures: cold start to the page's load-finished (median of
# 5 runs, each with a fresh profile), resident and proportional memory of the
# host and its engine processes after load, and the embedded files' sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
probe=$PWD/build/host/tests/window_probe
[ -x "$probe" ] || bash scripts/build.sh >/dev/null

echo "embedded files (bytes):"
"$probe" sizes | sed 's/^/  /'

out=$(mktemp)
trap 'rm -f "$out"' EXIT
dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
  for i in 1 2 3 4 5; do
    profile=$(mktemp -d)
    XDG_DATA_HOME="$profile/data" XDG_CACHE_HOME="$profile/cache" "$0" bench 2>/dev/null
    rm -rf "$profile"
  done
' "$probe" >"$out" 2>/dev/null

runs=$(grep '^load_ms=' "$out" | cut -d= -f2 | sort -n | awk '{ printf "%.0f ", $1 }')
median=$(echo "$runs" | awk '{ print $3 }')
echo "cold start to load-finished: median ${median} ms (runs: ${runs% })"
grep -E '^(rss|pss)_kb=' "$out" | tail -n 2 | awk -F= '
  $1 == "rss_kb" { rss = $2 } $1 == "pss_kb" { pss = $2 }
  END { printf "memory after load (host + engine processes): %.0f MiB resident, %.0f MiB proportional\n", rss / 1024, pss / 1024 }'

echo "document analysis in the window (new-review page, worker included):"
(cd ui && npx vitest run --config bench/vitest.config.ts bench/windowAnalysis.bench.ts 2>/dev/null) |
  grep -aE '^(60 MiB bomb|thesis-)' | sed 's/^/  /'
