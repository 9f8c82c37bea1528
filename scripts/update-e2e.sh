#!/usr/bin/env bash
# The update path end to end with the real program, against a loopback feed over https:
#   1. a feed whose archive is signed with another key: downloaded, refused, nothing installed;
#   2. the same archive signed with the build's key: ready; the user quits and it goes in;
#   3. a newer one: ready; "Restart now" installs it and starts the new version.
# Everything happens in a throwaway home under Xvfb, in a mount namespace of its own (root, or
# an unprivileged user namespace). The build folder ($BUILD_DIR, default
# "build") is configured for the run with the loopback feed, the download host 127.0.0.1 and a
# fresh key, and reconfigured without them at the end. Prints what each step showed; with
# SHOT=path.png it saves pictures of the hub with the ready card there (and, as
# path-refused.png, with the card of the refused archive).
set -euo pipefail
# The program trusts the system's certificate folders only. The run gets a mount namespace of
# its own, where /etc/ssl/certs also holds this run's loopback certificate.
if [ -z "${MURNAVEL_UPDATE_E2E_NAMESPACE:-}" ]; then
  export MURNAVEL_UPDATE_E2E_NAMESPACE=1
  if [ "$(id -u)" = 0 ]; then
    exec unshare --mount --propagation private bash "$0" "$@"
  fi
  exec unshare --map-root-user --mount bash "$0" "$@"
fi
cd "$(dirname "$0")/.."
src=$PWD
build=${BUILD_DIR:-build}
# Not under /tmp: the program would first warn that it runs from a temporary folder.
mkdir -p "$build"
work=$(mktemp -d "$PWD/$build/update-e2e.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  umount /etc/ssl/certs 2>/dev/null || true
  cmake -S "$src" -B "$build" -UMURNAVEL_UPDATE_FEED_URL -UMURNAVEL_UPDATE_DOWNLOAD_HOST -UMURNAVEL_UPDATE_PUBLIC_KEY \
    -DCMAKE_INSTALL_PREFIX=/usr/local >/dev/null || true
  if [ "$status" != 0 ]; then
    for log in "$work"/run*.log "$work/server.log" "$work/xvfb.log"; do
      [ -f "$log" ] && { echo "--- $(basename "$log")"; tail -n 25 "$log"; }
    done
  fi
  rm -rf "$work"
}
trap 'status=$?; cleanup' EXIT
say() { printf '== %s\n' "$*"; }
alive() { local state; state=$(ps -o stat= -p "$1") || return 1; [[ $state != Z* ]]; }   # a zombie has ended
wait_for() {   # wait_for SECONDS COMMAND...: until the command succeeds
  local limit=$1; shift
  for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  echo "timed out: $*" >&2; return 1
}

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/www" "$work/home"
key=$work/update-key.pem
public=$(bash scripts/sign-update.sh --new-key "$key")
bash scripts/sign-update.sh --new-key "$work/stranger.pem" >/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/tls.key" -out "$work/tls.crt" 2>/dev/null
mkdir "$work/certs"
cp -a /etc/ssl/certs/. "$work/certs/"
cp "$work/tls.crt" "$work/certs/murnavel-update-e2e.pem"
openssl rehash "$work/certs" 2>/dev/null
mount --bind "$work/certs" /etc/ssl/certs

say "building with the feed https://127.0.0.1:$port/appcast.xml"
export HOME=$work/home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
# Someone who updates has been through the first start: its privacy card is not in the way.
mkdir -p "$HOME/.config/Murnavel"
printf '{"version":1,"values":{"hasSeenPrivacyOnboarding":{"type":"boolean","value":true}}}\n' > "$HOME/.config/Murnavel/defaults.json"
prefix=$HOME/.local
cmake -S . -B "$build" -DMURNAVEL_UPDATE_FEED_URL="https://127.0.0.1:$port/appcast.xml" \
  -DMURNAVEL_UPDATE_DOWNLOAD_HOST=127.0.0.1 -DMURNAVEL_UPDATE_PUBLIC_KEY="$public" \
  -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$build" --target murnavel murnavel_installed_desktop_entry >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

# Installed as scripts/run.sh installs it.
root=$prefix/lib/murnavel
cmake --install "$build" --prefix "$root/versions/$version" >/dev/null
ln -s "versions/$version" "$root/current"
mkdir -p "$prefix/bin" && ln -s "$root/current/bin/murnavel" "$prefix/bin/murnavel"
(cd "$build" && cpack -G TGZ -B "$work/package" >/dev/null)
archive=$(ls "$work"/package/murnavel-*.tar.gz)
say "installed $version in $root; update archive $(basename "$archive"), $(stat -c %s "$archive") bytes"

feed() {   # feed VERSION KEY: the appcast offering VERSION, its archive signed with KEY
  cp "$archive" "$work/www/murnavel-$1.tar.gz"
  local attributes
  attributes=$(bash scripts/sign-update.sh "$2" "$work/www/murnavel-$1.tar.gz")
  cat > "$work/www/appcast.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
<item><title>Murnavel $1</title><sparkle:shortVersionString>$1</sparkle:shortVersionString>
<link>https://127.0.0.1:$port/</link>
<enclosure url="https://127.0.0.1:$port/murnavel-$1.tar.gz" sparkle:os="linux" type="application/gzip" $attributes/>
</item></channel></rss>
XML
}

# The loopback server: https with the certificate the namespace's /etc/ssl/certs holds.
python3 - "$port" "$work/www" "$work/tls.crt" "$work/tls.key" > "$work/server.log" 2>&1 <<'PY' &
import functools, http.server, ssl, sys
port, folder, cert, key = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
PY
pids+=($!)

# Xvfb picks a free display and writes its number; -noreset: a client leaving must not reset the
# server under the program.
Xvfb -displayfd 5 -screen 0 1280x900x24 -nolisten tcp -noreset 5>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/display"
display=:$(head -n1 "$work/display")
export DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
dbus-daemon --session --nofork --print-address=1 > "$work/bus" 2>/dev/null &
pids+=($!)
wait_for 10 test -s "$work/bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")

start() {   # start LOG: the program through ~/.local/bin with its hub open
  "$prefix/bin/murnavel" --action settings > "$1" 2>&1 &
  app=$!
  pids+=($app)
}
quit() {
  "$prefix/bin/murnavel" --action quit >/dev/null 2>&1 || true
  wait_for 20 eval '! alive $app' 
}
current() { readlink "$root/current"; }
logged() { grep -q "$2" "$1"; }
requests() { grep -c "GET /murnavel-" "$work/server.log" || true; }

picture() {   # picture PATH: the hub window as it is, when PATH is set
  [ -n "$1" ] || return 0
  local hub
  hub=$(xdotool search --sync --onlyvisible --name '^Murnavel$' | head -1)
  eval "$(xdotool getwindowgeometry --shell "$hub")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$1" && echo "picture: $1 (${WIDTH}x${HEIGHT})"
}

say "1. archive signed with another key"
feed 0.2.0 "$work/stranger.pem"
start "$work/run1.log"
wait_for 60 logged "$work/run1.log" "not installed"
grep -o "update 0.2.0 not installed: .*" "$work/run1.log"
sleep 1   # the card is painted
picture "${SHOT:+${SHOT%.png}-refused.png}"
quit
echo "archive downloads: $(requests); current -> $(current); staged: $(ls -A "$root/.staging" 2>/dev/null | wc -l) entries"
[ "$(current)" = "versions/$version" ]

say "2. signed with the build's key: ready, then the user quits"
feed 0.2.0 "$key"
start "$work/run2.log"
wait_for 60 logged "$work/run2.log" "is ready to install"
grep -o "update 0.2.0 is ready to install" "$work/run2.log"
sleep 1   # the card is painted
picture "${SHOT:-}"
before=$(date +%s%N)
quit
echo "quit and install took $(( ($(date +%s%N) - before) / 1000000 )) ms; current -> $(current)"
grep -o "installed update 0.2.0" "$work/run2.log"
[ "$(current)" = "versions/0.2.0" ]

say "3. a newer version: \"Restart now\""
feed 0.3.0 "$key"
start "$work/run3.log"
echo "running: $(readlink /proc/$app/exe)"
wait_for 60 logged "$work/run3.log" "is ready to install"
sleep 1
# The card's button is the rightmost violet (#6544F0) block of the hub window.
hub=$(xdotool search --sync --onlyvisible --name '^Murnavel$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$hub")"
import -window root -crop "${WIDTH}x200+${X}+${Y}" "$work/card.png"
read -r bx by < <(convert "$work/card.png" txt:- | python3 -c '
import re, sys
points = [tuple(map(int, m.groups())) for m in (re.match(r"(\d+),(\d+): \(101,68,240", l) for l in sys.stdin) if m]
right = max(x for x, _ in points)
block = [(x, y) for x, y in points if x > right - 60]
print(sum(x for x, _ in block) // len(block), sum(y for _, y in block) // len(block))')
old=$app
xdotool mousemove $((X + bx)) $((Y + by)) click 1
wait_for 20 eval '! alive $old' 
echo "current -> $(current)"
grep -o "installed update 0.3.0\|relaunching" "$work/run3.log"
new=$(wait_for 20 pgrep -n -f "$root/current/bin/murnavel" >/dev/null && pgrep -n -f "$root/current/bin/murnavel")
echo "relaunched: pid $new running $(readlink /proc/$new/exe)"
[ "$(readlink /proc/$new/exe)" = "$root/versions/0.3.0/bin/murnavel" ]
app=$new
pids+=($new)
quit
echo "versions kept: $(ls "$root/versions" | tr '\n' ' ')"
say "the update path works end to end"
