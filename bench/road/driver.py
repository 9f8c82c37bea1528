#!/usr/bin/python3
"""Clicks on an on-screen keyboard's keys into a GTK entry of another process, as a user would.

Run by bench/road/run.sh inside its desktop (Xvfb, openbox, a session bus with the AT-SPI bus);
it needs the system's Python with PyGObject (AT-SPI) and libXtst. For each keyboard in turn it
measures, against the same GTK target:
  start:  exec -> the keyboard's window mapped (the first top-level of keyboard size);
  rss:    resident memory of the keyboard's processes 6 s after exec;
  click -> character: each XTest click on a key, from the flush of its events to the X server
          until the entry reports its new text (p50, p90);
  cpu:    user+system time of the keyboard's processes over the clicks and the second after
          the last one, per click.
Murnavel's keys are found over AT-SPI. Onboard exposes no keys over AT-SPI, so its letter keys
are found by clicking through its window and seeing which letter arrives (a calibration pass
before the measured one); Murnavel clicks each letter of the text once and then its first word
before its measured run, so that neither keyboard's one-off work at the first letters and the
first word typed falls into the figures.
"""

import argparse
import ctypes
import ctypes.util
import json
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# --- X11 through ctypes ---------------------------------------------------------------------------

xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
xlib.XFlush.argtypes = [ctypes.c_void_p]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XPending.argtypes = [ctypes.c_void_p]
xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


xlib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
XK_BackSpace, XK_Control_L, XK_a = 0xFF08, 0xFFE3, 0x61


class X:
    def __init__(self):
        self.d = xlib.XOpenDisplay(None)
        if not self.d:
            sys.exit("cannot open the display")
        self.root = xlib.XDefaultRootWindow(self.d)

    def click(self, x, y):
        xtst.XTestFakeMotionEvent(self.d, -1, int(x), int(y), 0)
        xtst.XTestFakeButtonEvent(self.d, 1, 1, 0)
        xtst.XTestFakeButtonEvent(self.d, 1, 0, 0)
        xlib.XFlush(self.d)

    def unfocus(self):
        xlib.XSetInputFocus(self.d, self.root, 0, 0)
        xlib.XFlush(self.d)

    def keys(self, *keysyms):
        codes = [xlib.XKeysymToKeycode(self.d, k) for k in keysyms]
        for c in codes:
            xtst.XTestFakeKeyEvent(self.d, c, 1, 0)
        for c in reversed(codes):
            xtst.XTestFakeKeyEvent(self.d, c, 0, 0)
        xlib.XFlush(self.d)


class MapWatch:
    """Its own connection, listening for top-level windows mapped on the root."""

    def __init__(self):
        self.d = xlib.XOpenDisplay(None)
        self.root = xlib.XDefaultRootWindow(self.d)
        xlib.XSelectInput(self.d, self.root, SUBSTRUCTURE_NOTIFY_MASK)
        xlib.XSync(self.d, 1)   # drops what came before

    def first_large_map(self, since, timeout, min_w=200, min_h=80):
        """Seconds from `since` to the first mapped top-level of at least min_w x min_h."""
        event = ctypes.create_string_buffer(192)
        fd = xlib.XConnectionNumber(self.d)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while xlib.XPending(self.d):
                xlib.XNextEvent(self.d, event)
                now = time.monotonic()
                mapped = XMapEvent.from_buffer(event)
                if mapped.type != MAP_NOTIFY:
                    continue
                attributes = XWindowAttributes()
                if xlib.XGetWindowAttributes(self.d, mapped.window, ctypes.byref(attributes)) and \
                        attributes.width >= min_w and attributes.height >= min_h:
                    return now - since
            select.select([fd], [], [], 0.005)
        return None


# --- The GTK target ---------------------------------------------------------------------------------

class Field:
    """murnavel_gtktarget's entry: it prints TEXT:<percent-encoded text> after every change."""

    def __init__(self, binary, env):
        self.process = subprocess.Popen([binary, "entry"], stdout=subprocess.PIPE, env=env)
        self.buffer = b""
        self.text = ""
        self.ready = False
        deadline = time.monotonic() + 20
        while not self.ready and time.monotonic() < deadline:
            self._read(0.05)
        if not self.ready:
            sys.exit("the GTK target never became ready")

    def _read(self, timeout):
        readable, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not readable:
            return False
        chunk = os.read(self.process.stdout.fileno(), 65536)
        self.buffer += chunk
        changed = False
        while b"\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\n", 1)
            if line == b"READY":
                self.ready = True
            elif line.startswith(b"TEXT:"):
                from urllib.parse import unquote_to_bytes
                self.text = unquote_to_bytes(line[5:].decode()).decode("utf-8", "replace")
                changed = True
        return changed

    def wait_change(self, before, since, timeout):
        """Milliseconds from `since` until the text differs from `before`; None on time-out."""
        deadline = since + timeout
        while self.text == before:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self._read(min(left, 0.05))
        return (time.monotonic() - since) * 1000

    def drain(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self._read(deadline - time.monotonic())


# --- AT-SPI ------------------------------------------------------------------------------------------

def accessible_nodes(pid):
    """(role, name, (x, y, w, h)) of every node of the application with this process id."""
    desktop = Atspi.get_desktop(0)
    out = []

    def walk(node, depth):
        if depth > 40:
            return
        try:
            try:
                extents = node.get_extents(Atspi.CoordType.SCREEN)
                box = (extents.x, extents.y, extents.width, extents.height)
            except Exception:  # an application node has none
                box = (0, 0, 0, 0)
            out.append((node.get_role_name(), node.get_name() or "", box))
            for i in range(node.get_child_count()):
                walk(node.get_child_at_index(i), depth + 1)
        except Exception:  # a node gone while walking
            pass

    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                walk(app, 0)
        except Exception:
            pass
    return out


def centre(extents):
    x, y, w, h = extents
    return x + w / 2, y + h / 2


# --- Processes ------------------------------------------------------------------------------------

def tree(pid):
    """The process and its descendants."""
    pids, frontier = [pid], [pid]
    while frontier:
        parent = frontier.pop()
        try:
            with open(f"/proc/{parent}/task/{parent}/children") as children:
                kids = [int(k) for k in children.read().split()]
        except OSError:
            kids = []
        pids += kids
        frontier += kids
    return pids


def cpu_ms(pid):
    total = 0.0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")
        except OSError:
            pass
    return total


def rss_mb(pid):
    total = 0.0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/status") as status:
                total += next(int(l.split()[1]) for l in status if l.startswith("VmRSS")) / 1024
        except (OSError, StopIteration):
            pass
    return total


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


# --- Finding keys -------------------------------------------------------------------------------------

def murnavel_keys(pid, timeout=30):
    """Letter keys and the space bar over AT-SPI. Letters also name suggestion chips ("I", "A")
    and the hub's avatar: a key is the candidate in the row with the most single letters."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        nodes = [(name, extents) for role, name, extents in accessible_nodes(pid)
                 if role != "label" and extents[2] > 0 and (name == "space" or (len(name) == 1 and name.isalpha()))]
        per_row = {}
        for name, extents in nodes:
            per_row[extents[1]] = per_row.get(extents[1], 0) + 1
        keys = {}
        for name, extents in nodes:
            key = name.lower()
            if key not in keys or per_row[extents[1]] > keys[key][0]:
                keys[key] = (per_row[extents[1]], centre(extents))
        keys = {key: point for key, (_, point) in keys.items()}
        if all(c in keys for c in "qazm") and "space" in keys:
            return keys
        time.sleep(0.2)
    return None


def onboard_keys(pid, x, field):
    """Letter keys and space of Onboard's window, found by clicking through it: a vertical pass
    finds the rows, a pass along each letter row finds each key's extent."""
    frames = []
    deadline = time.monotonic() + 30
    while not frames and time.monotonic() < deadline:
        frames = [e for role, name, e in accessible_nodes(pid) if role == "frame" and e[2] > 200]
        time.sleep(0.2)
    if not frames:
        return None
    wx, wy, ww, wh = frames[0]

    def probe(px, py):
        before = field.text
        x.click(px, py)
        since = time.monotonic()
        field.wait_change(before, since, 0.25)
        field.drain(0.03)
        after = field.text
        arrived = after[len(before):] if after.startswith(before) and len(after) == len(before) + 1 else None
        return arrived

    def runs(samples):
        """Consecutive samples that gave the same character: {char: mean position}."""
        found, current, positions = {}, None, []
        for position, char in samples + [(None, None)]:
            if char != current:
                if current is not None and (current.isalpha() or current == " "):
                    found.setdefault(current, []).append(sum(positions) / len(positions))
                current, positions = char, []
            if char is not None:
                positions.append(position)
        return found

    # Rows: down the column of the middle of the letter block, which passes digit, letter and
    # space keys only.
    column = wx + ww * 0.40
    vertical = [(py, probe(column, py)) for py in range(int(wy + wh * 0.20), int(wy + wh * 0.98), 5)]
    debug(f"window {frames[0]}, column {vertical}")
    rows = sorted((pos[0], ch) for ch, pos in runs(vertical).items())
    letter_rows = [pos for pos, ch in rows if ch.isalpha()]
    space_rows = [pos for pos, ch in rows if ch == " "]
    keys = {}
    for row in letter_rows:
        # Within the letter block: left of it lie Tab, Caps and Shift, right of it Return and
        # Shift, which would move the focus or latch a modifier.
        samples = [(px, probe(px, row)) for px in range(int(wx + ww * 0.11), int(wx + ww * 0.72), 6)]
        debug(f"row {row}: {samples}")
        for ch, pos in runs(samples).items():
            if ch.isalpha():
                keys[ch.lower()] = (pos[0], row)
    if space_rows:
        keys["space"] = (column, space_rows[0])
    return keys


def warm_up(x, field, keys, text):
    """Onboard's calibration pass has typed hundreds of letters and spaces before its measured
    run, so its one-off work (a dictionary read at the first word typed) falls outside it.
    Murnavel gets the same: each letter of the text clicked once, as one unfinished word, the entry
    cleared, then the text's first word and a space, and the entry cleared again."""
    warm_clicks(x, field, keys, dict.fromkeys(c for c in text if c != " "))
    clear_field(x, field)
    warm_clicks(x, field, keys, text.split(" ")[0] + " ")
    clear_field(x, field)


def warm_clicks(x, field, keys, characters):
    for c in characters:
        before = field.text
        x.click(*keys["space" if c == " " else c])
        field.wait_change(before, time.monotonic(), 2)
        field.drain(0.05)
    field.drain(0.5)


def debug(line):
    if os.environ.get("ROAD_DEBUG"):
        print(line, file=sys.stderr)


# --- One keyboard --------------------------------------------------------------------------------

def clear_field(x, field):
    if field.text:
        x.keys(XK_Control_L, XK_a)
        x.keys(XK_BackSpace)
        field.wait_change(field.text, time.monotonic(), 2)
        field.drain(0.3)


def entry_node(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        found = []

        def walk(node):
            if node.get_role() == Atspi.Role.TEXT:
                found.append(node)
            for j in range(node.get_child_count()):
                walk(node.get_child_at_index(j))
        walk(app)
        return found[0] if found else None
    return None


def focus_field(field, target_pid):
    """Gives the entry the focus (its window comes to the front) and waits until it has it."""
    entry = entry_node(target_pid)
    if entry is None:
        return False
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        if entry.get_state_set().contains(Atspi.StateType.FOCUSED):
            field.drain(0.2)
            return True
        entry.grab_focus()
        field.drain(0.3)
    return False


def run_keyboard(label, argv, env, kind, x, field, target_pid, text, warm, hub, perf_dir):
    if warm:
        # Fills the page cache; not counted.
        process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        MapWatch().first_large_map(time.monotonic(), 30)
        time.sleep(1)
        stop(process)
        time.sleep(0.5)

    if not focus_field(field, target_pid):
        return {"label": label, "error": "the entry never got the focus"}
    clear_field(x, field)
    watch = MapWatch()
    started = time.monotonic()
    process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped = watch.first_large_map(started, 30)
    time.sleep(max(0.0, started + 6 - time.monotonic()))
    rss = rss_mb(process.pid)

    # The user comes to the field with the keyboard up: a keyboard that follows the focus over
    # AT-SPI (Onboard's word suggestions do) learns of the field from that move. With the hub
    # open, the field takes the focus back from it.
    x.unfocus()
    entry = entry_node(target_pid)
    deadline = time.monotonic() + 3
    while entry is not None and entry.get_state_set().contains(Atspi.StateType.FOCUSED) and time.monotonic() < deadline:
        field.drain(0.05)
    if not focus_field(field, target_pid):
        stop(process)
        return {"label": label, "error": "the entry never got the focus back"}
    if kind == "murnavel":
        keys = murnavel_keys(process.pid)
    else:
        keys = onboard_keys(process.pid, x, field)
        clear_field(x, field)
    missing = sorted({("space" if c == " " else c) for c in text} - set(keys or {}))
    if not keys or missing:
        stop(process)
        return {"label": label, "error": f"keys not found: {missing or 'all'}"}
    if kind == "murnavel":
        warm_up(x, field, keys, text)
    time.sleep(1)   # let start-up and calibration work settle
    field.drain(0.2)

    perf = None
    if perf_dir:
        perf = subprocess.Popen(["perf", "record", "--call-graph", "dwarf,16384", "-F", "999", "-p", str(process.pid), "-o",
                                 os.path.join(perf_dir, f"{kind}{'-hub' if hub else ''}.data")],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
    times = []
    cpu_before = cpu_ms(process.pid)
    for c in text:
        point = keys["space" if c == " " else c]
        before = field.text
        x.click(*point)
        since = time.monotonic()
        arrived = field.wait_change(before, since, 2)
        if arrived is not None:
            times.append(arrived)
        left = since + 0.05 - time.monotonic()
        if left > 0:
            field.drain(left)
    field.drain(1)
    cpu_after = cpu_ms(process.pid)
    if os.environ.get("ROAD_SHOTS"):
        gi.require_version("Gdk", "3.0")
        from gi.repository import Gdk
        root = Gdk.get_default_root_window()
        shot = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
        shot.savev(os.path.join(os.environ["ROAD_SHOTS"], f"{kind}{'-hub' if hub else ''}.png"), "png", [], [])
    if perf:
        perf.send_signal(signal.SIGINT)
        perf.wait()
    typed = field.text
    stop(process)
    times.sort()
    quantile = lambda q: times[min(len(times) - 1, int(q * len(times)))] if times else float("nan")
    return {"label": label, "start_ms": mapped * 1000 if mapped is not None else None, "rss_mb": rss,
            "p50": quantile(0.5), "p90": quantile(0.9), "arrived": len(times), "clicks": len(text),
            "cpu_per_key": (cpu_after - cpu_before) / len(text), "typed": typed}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", required=True, help="murnavel_gtktarget")
    parser.add_argument("--murnavel", action="append", default=[],
                        help="LABEL=path of a murnavel executable (repeat to compare builds)")
    parser.add_argument("--onboard", default="onboard")
    parser.add_argument("--text", required=True)
    parser.add_argument("--perf", help="a folder for perf record data of each run")
    parser.add_argument("--json")
    args = parser.parse_args()

    env = dict(os.environ)
    x = X()
    field = Field(args.target, env)
    target_pid = field.process.pid
    results = []
    for spec in args.murnavel:
        label, binary = spec.split("=", 1)
        for hub in (False, True):
            home = tempfile.mkdtemp(prefix="murnavel-road-")
            keyboard_env = dict(env, HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
                                XDG_CACHE_HOME=home + "/cache", QT_QPA_PLATFORM="xcb")
            # A quiet login launch keeps the hub closed; a plain launch opens it.
            argv = [binary] if hub else [binary, "--login-item"]
            results.append(run_keyboard(f"Murnavel {label}, hub {'open' if hub else 'closed'}", argv, keyboard_env,
                                        "murnavel", x, field, target_pid, args.text, warm=not hub, hub=hub,
                                        perf_dir=args.perf))
            print(json.dumps(results[-1]), file=sys.stderr)
    results.append(run_keyboard("Onboard 1.4.1", [args.onboard], env, "onboard", x, field, target_pid, args.text,
                                warm=True, hub=False, perf_dir=None))
    print(json.dumps(results[-1]), file=sys.stderr)
    stop(field.process)

    print(f"{len(args.text)} clicks at 20 a second into a GTK entry of another process")
    print(f"| keyboard | click → character p50 | p90 | CPU per key | start (exec → window mapped) "
          f"| resident after 6 s |")
    print("|---|---|---|---|---|---|")
    for r in results:
        if "error" in r:
            print(f"| {r['label']} | {r['error']} | | | | |")
            continue
        start = f"{r['start_ms']:.0f} ms" if r["start_ms"] is not None else "not seen"
        lost = "" if r["arrived"] == r["clicks"] else f" ({r['clicks'] - r['arrived']} lost)"
        print(f"| {r['label']} | {r['p50']:.1f} ms{lost} | {r['p90']:.1f} ms | {r['cpu_per_key']:.1f} ms | {start} "
              f"| {r['rss_mb']:.0f} MB |")
    if args.json:
        with open(args.json, "w") as out:
            json.dump(results, out, indent=1)


if __name__ == "__main__":
    main()
