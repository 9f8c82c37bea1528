#!/usr/bin/env bash
# Start-up of the murnavel executable under a fresh Xvfb: the time from exec to the first
# window mapped (the keyboard panel), and the resident memory after 6 s idle. Warm cache: one
# unmeasured start first. Prints each run, then the medians.
#
#   bash bench/startup/run.sh [RUNS] [path/to/murnavel]     (default 7 runs, build/src/main/murnavel)
set -euo pipefail
cd "$(dirname "$0")/../.."
RUNS="${1:-7}"
BIN="$(realpath "${2:-build/src/main/murnavel}")"
IDLE=6
for tool in Xvfb xev python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install xvfb x11-utils python3)" >&2; exit 2; }
done
[ -x "$BIN" ] || { echo "no executable at $BIN (build first)" >&2; exit 2; }

WORK="$(mktemp -d)"
cleanup() { [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
read -r -u 3 DISPLAY_NUMBER
export DISPLAY=":$DISPLAY_NUMBER"

# A desktop session has its own bus: give the runs one (AT-SPI and the portal ask it).
SESSION=()
command -v dbus-run-session >/dev/null && SESSION=(dbus-run-session --)
"${SESSION[@]}" python3 - "$BIN" "$RUNS" "$IDLE" "$WORK" <<'PY'
import os, statistics, subprocess, sys, time
binary, runs, idle, work = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]

def one(n):
    home = os.path.join(work, f"home{n}")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
               XDG_CACHE_HOME=home + "/.cache", QT_QPA_PLATFORM="xcb")
    # Root-window substructure events: a top-level window's MapNotify shows up as a line.
    xev = subprocess.Popen(["xev", "-root", "-event", "substructure"], stdout=subprocess.PIPE, text=True, bufsize=1)
    time.sleep(0.3)  # let xev select its events before the launch
    start = time.monotonic()
    app = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped = None
    for line in xev.stdout:
        if line.startswith("MapNotify"):
            mapped = (time.monotonic() - start) * 1000
            break
    xev.kill()
    time.sleep(idle)
    with open(f"/proc/{app.pid}/status") as status:
        rss = next(int(l.split()[1]) for l in status if l.startswith("VmRSS")) / 1024
    app.terminate()
    app.wait(timeout=10)
    return mapped, rss

one("warm")  # fills the page cache; not counted
results = [one(i) for i in range(runs)]
for i, (ms, rss) in enumerate(results):
    print(f"run {i + 1}: mapped after {ms:.0f} ms, resident {rss:.1f} MB after {idle:.0f} s idle")
print(f"median: mapped after {statistics.median(r[0] for r in results):.0f} ms, "
      f"resident {statistics.median(r[1] for r in results):.1f} MB")
PY
