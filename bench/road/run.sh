#!/usr/bin/env bash
# The real road, side by side with a peer: Murnavel and Onboard (Debian's on-screen keyboard,
# measured as a peer only) type into the same GTK entry of another process, one after the
# other, on one Xvfb with openbox, a session bus and the AT-SPI bus. Prints one table: click ->
# character p50 and p90, CPU per click, start-up (exec -> keyboard window mapped) and resident
# memory 6 s after exec; Murnavel with its hub closed and open. See bench/road/README.md.
#
#   bash bench/road/run.sh [path/to/murnavel ...]      (default build/src/main/murnavel)
#   LABEL=path form compares builds in one run:  bash bench/road/run.sh before=/tmp/m1 after=build/src/main/murnavel
#   ROAD_PERF=dir   records perf call graphs of each Murnavel run into dir
#   ROAD_TEXT=...   the clicked text (default: 92 characters of lower-case words)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT="$PWD"
TARGET="$ROOT/build/tests/support/gtktarget/murnavel_gtktarget"
TEXT="${ROAD_TEXT:-after the storm passed we walked along the river to see how high the water had risen and the}"
for tool in Xvfb openbox dbus-run-session /usr/libexec/at-spi-bus-launcher gsettings onboard /usr/bin/python3; do
  command -v "$tool" >/dev/null || [ -x "$tool" ] || {
    echo "needs $tool (apt-get install xvfb openbox dbus at-spi2-core onboard python3-gi gir1.2-atspi-2.0)" >&2; exit 2; }
done
[ -x "$TARGET" ] || { echo "no GTK target at $TARGET (build first)" >&2; exit 2; }
KEYBOARDS=()
[ $# -eq 0 ] && set -- "build/src/main/murnavel"
for spec in "$@"; do
  case "$spec" in *=*) label="${spec%%=*}"; path="${spec#*=}" ;; *) label="$(basename "$(dirname "$(dirname "$(dirname "$(realpath "$spec")")")")")"; path="$spec" ;; esac
  [ -x "$path" ] || { echo "no executable at $path" >&2; exit 2; }
  KEYBOARDS+=(--murnavel "$label=$(realpath "$path")")
done

WORK="$(mktemp -d)"
cleanup() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
read -r -u 3 DISPLAY_NUMBER
export DISPLAY=":$DISPLAY_NUMBER"
# Onboard's settings (dconf) and everything else of the session live in the work folder.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
  XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
PERF=()
[ -n "${ROAD_PERF:-}" ] && mkdir -p "$ROAD_PERF" && PERF=(--perf "$(realpath "$ROAD_PERF")")

dbus-run-session -- bash -s -- "$TARGET" "$TEXT" "$ROOT/bench/road/driver.py" "${PERF[@]}" "${KEYBOARDS[@]}" <<'SESSION'
set -euo pipefail
TARGET="$1" TEXT="$2" DRIVER="$3"
shift 3
children=()
trap 'for p in "${children[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
children+=($!)
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.05
done
# Assistive technologies are on, as a screen reader or a keyboard that reads fields turns them on.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
gsettings set org.gnome.desktop.interface toolkit-accessibility true
gsettings set org.onboard.typing-assistance.word-suggestions enabled true
openbox >/dev/null 2>&1 &
children+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done
/usr/bin/python3 "$DRIVER" --target "$TARGET" --text "$TEXT" "$@" 2> >(grep -v -e '^dbus-daemon' -e 'fd limit' >&2)
SESSION
