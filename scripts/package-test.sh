#!/usr/bin/env bash
# The package on a clean Debian 12, slow (minutes; downloads a few hundred MB):
# in a fresh root made by debootstrap, `apt-get install ./inkwren_*.deb` pulls
# what the package needs; a user starts the installed app under Xvfb with a
# thesis (`inkwren FILE.docx`); the installed review service comes up from the
# installed files, the review is started through the accessibility bus (as a
# screen reader presses 开始评审) and finishes; purging the package leaves
# none of its files. Prints the figures: download and disk size, times, leftovers.
#
# usage (as root): bash scripts/package-test.sh [PACKAGE.deb]
#   Without a package it builds one (scripts/package.sh). Apt's configured
#   Debian sources name the mirror; KEEP_ROOT=1 keeps the root for a look.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" = 0 ] || { echo "package-test: run as root (debootstrap and chroot need it)" >&2; exit 1; }
deb=$(realpath "${1:-$(bash scripts/package.sh | tail -n 1)}")
[ -f "$deb" ] || { echo "package-test: no package at $deb" >&2; exit 1; }

# The Debian mirror and its security archive as apt is configured here.
uris=$(
  {
    grep -hsE '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | grep -oE '[a-z+]+://[^ ]+'
    grep -hsE '^URIs:' /etc/apt/sources.list.d/*.sources | sed 's/^URIs://' | tr ' ' '\n'
  } | sed '/^$/d; s|/*$||'
)
mirror=$(grep -E '/debian$' <<<"$uris" | head -n 1 || true)
security=$(grep -E '/debian-security$' <<<"$uris" | head -n 1 || true)
[ -n "$mirror" ] || { echo "package-test: apt has no Debian source configured" >&2; exit 1; }

work=$(mktemp -d /var/tmp/inkwren-package-test.XXXXXX)
root=$work/root
log=$work/log
# Every mount below is made in a private mount namespace, so none outlives its
# command; the root is deleted only when nothing is mounted under it.
cleanup() {
  if [ -n "${KEEP_ROOT:-}" ]; then echo "root kept: $root"; return; fi
  if findmnt -rn -o TARGET | grep -q "^$work"; then echo "package-test: mounts left under $work; not deleting it" >&2; return; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Runs a command in the root: proc, dev and sys mounted, apt never prompting, no
# service started by a package's scripts. The root becomes the mount namespace's
# own root (pivot_root, not chroot: a chrooted process may not create the user
# namespaces the web engine's sandbox, bubblewrap, needs). OFFLINE=1 runs it in
# a network namespace of its own (loopback only), so the app's ports are its own.
in_root() {
  unshare --mount --propagation private ${OFFLINE:+--net} -- sh -c '
    root=$1; shift
    if [ -n "${OFFLINE:-}" ]; then ip link set lo up || exit 1; fi
    mount --bind "$root" "$root" && mount -t proc proc "$root/proc" &&
      mount --rbind /dev "$root/dev" && mount --rbind /sys "$root/sys" &&
      mkdir -p "$root/run/old-root" && cd "$root" && pivot_root . run/old-root && umount -l /run/old-root &&
      exec /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"' \
    sh "$root" "$@"
}
seconds() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }'; }

echo "== a clean Debian 12 root (debootstrap, minbase)"
t=$(date +%s.%N)
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1 || { tail -n 20 "$log" >&2; exit 1; }
{
  echo "deb $mirror bookworm main"
  echo "deb $mirror bookworm-updates main"
  [ -z "$security" ] || echo "deb $security bookworm-security main"
} >"$root/etc/apt/sources.list"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
in_root apt-get update -qq >>"$log" 2>&1
echo "root made in $(seconds "$t") s: $(in_root dpkg-query -W | wc -l) packages"

echo "== apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
before=$(in_root dpkg-query -W | wc -l)
t=$(date +%s.%N)
in_root apt-get install -y "./tmp/$(basename "$deb")" >"$work/install.log" 2>&1 || { tail -n 30 "$work/install.log" >&2; exit 1; }
grep -E '^(Need to get|After this operation)' "$work/install.log" || true
echo "installed in $(seconds "$t") s: the package and $(($(in_root dpkg-query -W | wc -l) - before - 1)) packages it pulled"
in_root dpkg -L inkwren | sort >"$work/files"
echo "package size $(stat -c %s "$deb") bytes, $(wc -l <"$work/files") paths installed"
unresolved=$(in_root sh -c 'ldd /usr/bin/inkwren /usr/bin/duskfern-review' | grep -c 'not found' || true)
echo "libraries not found: $unresolved"
((unresolved == 0))

echo "== the installed app, as a user, under Xvfb"
# The tools that play the desktop and the user (a desktop's MIME cache kept by
# desktop-file-utils included); installed after the package so they cannot have
# supplied anything it needs.
in_root apt-get install -y --no-install-recommends xvfb xauth dbus dbus-x11 at-spi2-core python3-gi \
  gir1.2-atspi-2.0 xdotool curl libglib2.0-bin procps desktop-file-utils >>"$log" 2>&1 || { tail -n 20 "$log" >&2; exit 1; }
in_root useradd -m -s /bin/bash student
install -d -m 700 -o "$(in_root id -u student)" "$root/run/user/$(in_root id -u student)"
cp scripts/package-test-window.py "$root/tmp/window.py"
# A short thesis of its own: title, abstract, two chapters and a reference list.
/usr/bin/python3 - "$root/home/student/毕业论文.docx" <<'PY'
import sys, zipfile
paras = [("Title", "社交媒体使用与大学生学业表现的关系研究"), ("Heading1", "摘要"),
         ("", "本研究通过问卷调查考察社交媒体使用与大学生学业表现的关系。结果表明，每日使用时长与学业表现呈负相关，"
              "社交媒体使用必然导致学业成绩下降。本文具有一定的理论意义与现实意义。"),
         ("Heading1", "第一章 绪论"),
         ("", "近年来，社交媒体已成为大学生日常生活的一部分[1]。已有研究关注其对学习的影响[2]，但结论并不一致[3]。"),
         ("Heading1", "第二章 研究方法"),
         ("", "本研究采用问卷调查法，向三所高校的 412 名本科生发放问卷，回收有效问卷 386 份，如表 2-1 所示。"),
         ("Heading1", "参考文献"),
         ("", "[1] 张明. 社交媒体与青年文化[M]. 北京: 人民出版社, 2019."),
         ("", "[2] 李华, 王强. 大学生网络使用与学习投入[J]. 教育研究, 2020, 41(3): 45-52.")]
ns = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
def para(style, text):
    p = f'<w:pPr><w:pStyle w:val="{style}"/></w:pPr>' if style else ''
    return f'<w:p>{p}<w:r><w:t xml:space="preserve">{text}</w:t></w:r></w:p>'
body = ''.join(para(s, t) for s, t in paras)
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
    z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
    z.writestr('word/document.xml', f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document {ns}><w:body>{body}</w:body></w:document>')
PY
in_root chown student:student /home/student/毕业论文.docx

cat >"$root/tmp/session.sh" <<'EOF_SESSION'
# The user's session: the accessibility bus a desktop starts, then the app.
set -u
cd "$HOME"
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
offered=0
for type in application/vnd.openxmlformats-officedocument.wordprocessingml.document \
  application/vnd.openxmlformats-officedocument.wordprocessingml.template; do
  gio mime "$type" 2>/dev/null | grep -q '^[[:space:]]*org.duskfern.inkwren.desktop$' && offered=$((offered + 1))
done
echo "\"open with\" offers the app for: $offered of 2 types (.docx, .dotx)"
start=$(date +%s.%N)
inkwren "$HOME/毕业论文.docx" >"$HOME/app.log" 2>&1 &
app=$!
since() { awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }
# The app records its service for the user alone; its credential is asked of every request.
record="${XDG_RUNTIME_DIR:-$HOME/.cache}/duskfern/review-service.json"
for _ in $(seq 300); do
  if [ -r "$record" ]; then
    auth=$(python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); print(r["port"], r["token"])' "$record")
    curl -fsS -H "Authorization: Bearer ${auth#* }" "http://127.0.0.1:${auth%% *}/v1/health" >"$HOME/health.json" \
      2>/dev/null && break
  fi
  sleep 0.2
done
echo "record: $(stat -c '%a' "$(dirname "$record")") $(stat -c '%a' "$record" 2>/dev/null); without the credential: $(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:${auth%% *}/v1/health")"
echo "service answering after $(since) s: $(head -c 160 "$HOME/health.json")…"
service=$(for p in /proc/[0-9]*; do [ "$(readlink "$p/exe" 2>/dev/null)" = /usr/bin/duskfern-review ] && echo "${p#/proc/}"; done | head -n 1)
echo "service process: ${service:-none}, /usr/bin/duskfern-review, child of the app: $([ -n "$service" ] && [ "$(awk '{ print $4 }' "/proc/$service/stat")" = "$app" ] && echo yes || echo no)"
window=""
for _ in $(seq 100); do window=$(xdotool search --onlyvisible --classname '^inkwren$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break; sleep 0.2; done
echo "window of class inkwren: $([ -n "$window" ] && echo "yes, titled \"$(xdotool getwindowname "$window")\"" || echo no)"
python3 /tmp/window.py inkwren 毕业论文.docx
rc=$?
kill -TERM "$app"
wait "$app"
echo "app exit status after a termination request: $?"
sleep 1
echo "review services left running: $(for p in /proc/[0-9]*; do [ "$(readlink "$p/exe" 2>/dev/null)" = /usr/bin/duskfern-review ] && echo "${p#/proc/}"; done | wc -l)"

# The menu entry starts it too (its Exec line, as the desktop runs it).
gio launch /usr/share/applications/org.duskfern.inkwren.desktop "$HOME/毕业论文.docx" >/dev/null 2>&1 &
from_menu=""
for _ in $(seq 150); do from_menu=$(xdotool search --onlyvisible --classname '^inkwren$' 2>/dev/null | head -n 1) && [ -n "$from_menu" ] && break; sleep 0.2; done
echo "started from the menu entry: $([ -n "$from_menu" ] && echo yes || echo no)"
for p in /proc/[0-9]*; do [ "$(readlink "$p/exe" 2>/dev/null)" = /usr/bin/inkwren ] && kill -TERM "${p#/proc/}"; done
sleep 2
[ -n "$window" ] && [ -n "$service" ] && [ -n "$from_menu" ] && [ "$offered" = 2 ] && exit "$rc"
exit 1
EOF_SESSION

uid=$(in_root id -u student)
set +e
OFFLINE=1 in_root setpriv --reuid="$uid" --regid="$uid" --init-groups \
  env HOME=/home/student USER=student LOGNAME=student XDG_RUNTIME_DIR="/run/user/$uid" \
  dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash /tmp/session.sh 2>"$work/session.log"
session=$?
set -e
echo "user data after the run: $(in_root sh -c 'ls -d /home/student/.local/share/duskfern 2>/dev/null || echo none')"

echo "== apt-get purge inkwren"
in_root apt-get purge -y inkwren >>"$log" 2>&1
left=0
while read -r path; do
  [ -e "$root$path" ] || [ -L "$root$path" ] || continue
  # A directory other packages share (/usr/share/icons/hicolor/…) stays with them.
  if [ -d "$root$path" ] && in_root dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
  echo "left behind: $path"
  left=$((left + 1))
done <"$work/files"
echo "files of the package left after purging: $left of $(wc -l <"$work/files")"
echo "user data kept: $(in_root sh -c 'ls -d /home/student/.local/share/duskfern 2>/dev/null || echo none')"

if ((session != 0)); then
  echo "the session failed; its messages:" >&2
  tail -n 30 "$work/session.log" >&2
  in_root sh -c 'tail -n 30 /home/student/app.log' >&2 || true
fi
((session == 0 && left == 0))
echo "package-test: passed"
