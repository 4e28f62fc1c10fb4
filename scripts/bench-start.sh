#!/usr/bin/env bash
# Side-by-side start benchmark: the app against `chromium --app` on the same
# built files, served over loopback exactly as the app's store serves them.
# One method for both: exec → the sidebar's pixels on the screen match the
# finished page (polled through the X server), then RSS, PSS and private
# memory summed over the program's process tree. Runs are interleaved; it
# prints medians and the ratio.
#
# usage: bash scripts/bench-start.sh [runs] [desktop|bare]   (default 15 desktop; BENCH_APP=path times
#        another build of the app; run it inside any network namespace of its own: it binds 127.0.0.1:8799)
#
# desktop: both run in one session that looks like a desktop's: a session bus
# with the accessibility bus and the keyring already up, so neither pays for
# starting them. Each program keeps one profile across its runs (a user's
# start, not a first start); the first run of each is a warm-up and is not
# counted.
# bare: a first start on a bare display: a session bus and nothing started on
# it, no keyring, and every run of either program in a fresh home and profile
# (Chromium with its basic password store).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$PWD/build/host

# The measuring session, run by the part below under its own bus and display.
if [ "${1:-}" = --session ]; then
  w=$2 runs=$3 kind=$4
  if [ "$kind" = desktop ]; then
    # A desktop's session: keyring unlocked, accessibility bus started; one home kept by both.
    mkdir -p "$w/home/.local/share/keyrings"
    printf login >"$w/home/.local/share/keyrings/default"
    printf %s bench | HOME="$w/home" gnome-keyring-daemon --unlock --components=secrets >/dev/null
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
    app_home=$w/home browser_home=$w/home
  else
    app_home=$w/app/home browser_home=$w/browser-home
  fi
  # The profiles a run starts from: kept in a desktop session, new for every run on a bare display.
  profiles() {
    if [ "$kind" = bare ]; then rm -rf "$w/app" "$w/chromium" "$w/browser-home"; fi
    mkdir -p "$w/home" "$app_home" "$browser_home" "$w/chromium/Default"
    [ -f "$w/chromium/Default/Preferences" ] ||
      printf '{"browser":{"custom_chrome_frame":false}}' >"$w/chromium/Default/Preferences"
  }

  "$build/tests/store_server" 8799 >/dev/null &
  server=$!
  trap 'kill "$server" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/8799) 2>/dev/null && break; sleep 0.1; done

  cat >"$w/run-app" <<EOF
#!/bin/sh
exec env HOME="$app_home" XDG_DATA_HOME="$w/app/data" XDG_CACHE_HOME="$w/app/cache" \
  XDG_CONFIG_HOME="$w/app/config" "${BENCH_APP:-$build/duskfern}"
EOF
  # The flags the end-to-end tests use, a profile of its own, and the system
  # title bar (set by profiles), so the page starts at the window origin as the app's does.
  cat >"$w/run-browser" <<EOF
#!/bin/sh
exec env HOME="$browser_home" chromium --app=http://127.0.0.1:8799/ --user-data-dir="$w/chromium" \
  --window-position=150,160 --window-size=1100,580 --no-sandbox --disable-gpu \
  --disable-background-networking --disable-component-update --disable-sync --no-first-run \
  --no-default-browser-check --password-store=basic --test-type 2>/dev/null
EOF
  chmod +x "$w/run-app" "$w/run-browser"

  # Both windows are 1100 × 580 at (150, 160) on a screen without a window
  # manager; the sidebar is the left 224 pixels of the page.
  window=150,160,1100,580
  sidebar=150,160,224,580
  # Warm-up: each program once, its finished sidebar saved as the reference.
  for who in app browser; do
    profiles
    "$build/tests/start_watch" --window $window --match $sidebar --save "$w/$who-ref.png" --settle 2500 --timeout 60000 \
      --shot "$w/$who-shot.png" -- "$w/run-$who" >/dev/null || true
  done
  for _ in $(seq "$runs"); do
    for who in app browser; do
      profiles
      "$build/tests/start_watch" --window $window --match $sidebar --reference "$w/$who-ref.png" --timeout 30000 \
        --settle 3000 -- "$w/run-$who" | sed "s/^/$who /" || true  # a missed run is counted below
    done
  done
  # Where the app's first start spends its time: the window probe started as the app starts, in the
  # same fresh home as each run above, reports its steps in ms since exec (see start-parts in it).
  if [ "$kind" = bare ] && [ -x "$build/tests/window_probe" ]; then
    for _ in $(seq "$runs"); do
      profiles
      env HOME="$app_home" XDG_DATA_HOME="$w/app/data" XDG_CACHE_HOME="$w/app/cache" XDG_CONFIG_HOME="$w/app/config" \
        timeout 60 "$build/tests/window_probe" start-parts 2>/dev/null | sed -n 's/^\([a-z_]*_ms\|page_parts\)=/parts \1=/p' || true
    done
  fi
  # The engine's own floor: WebKitGTK's MiniBrowser on about:blank, no
  # interface at all, its process tree measured the same way once it settled.
  minibrowser=/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser
  if [ -x "$minibrowser" ]; then
    tree() { echo "$1"; for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree "$c"; done; }
    for _ in 1 2 3; do
      HOME="$w/home" XDG_DATA_HOME="$w/mini/data" XDG_CACHE_HOME="$w/mini/cache" "$minibrowser" about:blank >/dev/null 2>&1 &
      mini=$!
      sleep 8
      pss=0
      for p in $(tree $mini); do pss=$((pss + $(awk '/^Pss:/ { print $2 }' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0))); done
      echo "floor pss_kb=$pss"
      kill $mini; wait $mini 2>/dev/null || true
    done
  fi
  exit 0
fi

runs=${1:-15}
kind=${2:-desktop}
case $kind in desktop | bare) ;; *) echo "usage: $0 [runs] [desktop|bare]" >&2; exit 2 ;; esac
[ -x "$build/tests/start_watch" ] && [ -x "$build/tests/store_server" ] && [ -x "$build/duskfern" ] ||
  cmake --build build --target duskfern start_watch store_server >/dev/null
[ "$kind" != bare ] || [ -x "$build/tests/window_probe" ] || cmake --build build --target window_probe >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash "$0" --session "$work" "$runs" "$kind" >"$work/raw" 2>"$work/log" || { tail -n 20 "$work/log" >&2; exit 1; }
[ -z "${BENCH_SHOTS:-}" ] || cp "$work"/*.png "$BENCH_SHOTS/"

awk -v runs="$runs" -v kind="$kind" '
  function median(list, n,   i, j, t, a) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  $1 == "parts" && $2 ~ /^page_parts=/ {
    # {"time_origin":12,...}: each mark by name
    text = substr($2, 12); gsub(/[{}"]/, "", text); n = split(text, pairs, ",")
    for (i = 1; i <= n; i++) { split(pairs[i], p, ":"); if (p[2] != "null") parts[p[1]] = parts[p[1]] " " p[2] }
    next
  }
  $1 == "parts" { split($2, kv, "="); parts[kv[1]] = parts[kv[1]] " " kv[2]; next }
  { split($2, kv, "="); key = kv[1]; value = kv[2] }
  key == "first_colour" { colour[$1] = colour[$1] " " value; next }
  key == "colours" { next }
  value ~ /^[0-9.]+$/ { v[$1, key] = v[$1, key] " " value; seen[key] = 1 }
  value == "timeout" { missed[$1]++ }
  END {
    printf "%s start, runs: %d each, interleaved (app, browser, app, …)\n", kind == "bare" ? "bare display, first" : "full desktop", runs
    printf "%-24s %12s %12s %8s\n", "median", "duskfern", "chromium", "ratio"
    split("first_frame_ms match_ms rss_kb pss_kb private_kb processes", keys, " ")
    for (k = 1; k <= 6; k++) {
      key = keys[k]
      a = median(v["app", key]); b = median(v["browser", key])
      scale = key ~ /_kb$/ ? 1024 : 1
      unit = key ~ /_kb$/ ? " MiB" : (key ~ /_ms$/ ? " ms" : "")
      name = key; sub(/_kb$|_ms$/, "", name)
      if (key == "match_ms") name = "exec → sidebar drawn"
      if (key == "first_frame_ms") name = "exec → first frame"
      printf "%-24s %12s %12s %8.2f\n", name, sprintf("%.0f%s", a / scale, unit), sprintf("%.0f%s", b / scale, unit), b ? a / b : 0
    }
    if (v["floor", "pss_kb"] != "") printf "%-24s %12s %12s %8.2f   (WebKitGTK on about:blank, no interface)\n", "engine floor pss", sprintf("%.0f MiB", median(v["floor", "pss_kb"]) / 1024), "", median(v["floor", "pss_kb"]) / median(v["browser", "pss_kb"])
    printf "first frame colour (most common): duskfern%s | chromium%s\n", colour["app"], colour["browser"]
    if (parts["main_ms"] != "") {
      printf "where the app'"'"'s first start goes (window probe started as the app is; medians, ms since exec):\n"
      split("main_ms session_ms gtk_init_ms window_created_ms time_origin response_end script_start dom_content_loaded sidebar_in_dom loaded_ms sidebar_painted first_contentful_paint", order, " ")
      for (k = 1; k <= 12; k++) if (parts[order[k]] != "") printf "  %-24s %6.0f\n", order[k], median(parts[order[k]])
    }
    if (missed["app"] || missed["browser"]) printf "runs that never matched: duskfern %d, chromium %d\n", missed["app"], missed["browser"]
  }' "$work/raw"
echo "all start times (ms): duskfern $(awk '$1 == "app" && $2 ~ /^match_ms=/ { sub(/.*=/, "", $2); printf "%s ", $2 }' "$work/raw")"
echo "                      chromium $(awk '$1 == "browser" && $2 ~ /^match_ms=/ { sub(/.*=/, "", $2); printf "%s ", $2 }' "$work/raw")"
echo "load while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
