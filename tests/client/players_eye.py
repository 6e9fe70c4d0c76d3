#!/usr/bin/env python3
"""The player's-eye checks: the loopback game server and the real client
program in a window on the virtual display, started as a player starts them,
and what the window shows read back from the X root window.

Usage (on a display of 1280 x 720 at 24 bits, as CTest runs it):
    scripts/virtual-display --screen 1280x720x24 python3 players_eye.py SERVE TOVEK OUTDIR [--busy]

--busy keeps every core busy with a CPU-bound process for the whole run:
the world must still appear, later if need be.
--fps N caps the client's frame rate at N (by default 3 in a busy run, 5 in
a quiet one).
--time-limit SECONDS ends the run with the figures of its checks that long
after it starts, before the test runner's own timeout would stop it
without them.

One player joins the local match (the server's own players on both teams)
and tries the game as a newcomer would: chat, the scoreboard, the full map
and the minimap, digging and building, a smoke grenade, shooting at an
enemy and being shot, kills in the feed, rain, swimming, and leaving and
joining again. Each check waits on the program's printed lines, reads the
picture where a player would look, and prints its figure.

Every picture goes to OUTDIR/players_eye_*.png and its path is printed.
Exits 0 when every check passes."""

import argparse
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_picture import grab_screen  # noqa: E402

# The loopback session's environment: its sky colour at the zenith and at
# the horizon.
SKY = (90, 140, 250)
HORIZON = (200, 210, 220)


def cores():
    """The cores this process may run on: a CI job may be given fewer than
    the machine has (os.cpu_count() counts the machine's)."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 2


def safety_scale(busy):
    """How far the safety nets stretch: three times with every core busy,
    and more on a machine of fewer than four cores, where the client, the
    display server and the spinners share each core. Never a pass
    condition: a wait ends at the line it waits for."""
    return (3 if busy else 1) * max(1.0, 4 / cores())


# The share of the cores other work keeps busy, at or above which the
# machine is loaded by others: the run's own client, display server, game
# server and load are left out, so that a quiet run is never excused by its
# own drawing (a software rasteriser keeps several cores busy itself).
OTHERS_SHARE = 0.5


def own_processes(pid, parent):
    """The run's own processes as /proc lists them: this script and every
    process below it (the client, the game server, the run's own load), and
    the X server the run draws on (the virtual display's Xvfb, started
    beside this script by the same parent)."""
    children = {}
    names = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                text = f.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        ppid = int(text[text.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
        names[int(entry)] = name
    own = set()
    todo = [pid] + [c for c in children.get(parent, []) if names.get(c) == "Xvfb"]
    while todo:
        q = todo.pop()
        if q not in own:
            own.add(q)
            todo.extend(children.get(q, []))
    return own


def cpu_sample(pid=None, parent=None):
    """(when, the machine's busy CPU ticks, {own process: its CPU ticks}),
    or None where /proc gives no figure."""
    pid = os.getpid() if pid is None else pid
    parent = os.getppid() if parent is None else parent
    try:
        with open("/proc/stat") as f:
            fields = [int(v) for v in f.readline().split()[1:]]
    except (OSError, ValueError):
        return None
    # user nice system idle iowait irq softirq steal: all but idle and iowait.
    busy = sum(fields[:3]) + sum(fields[5:8])
    own = {}
    for q in own_processes(pid, parent):
        try:
            with open(f"/proc/{q}/stat") as f:
                text = f.read()
            v = text[text.rindex(")") + 2:].split()
            own[q] = int(v[11]) + int(v[12])
        except (OSError, ValueError, IndexError):
            continue
    return time.monotonic(), busy, own


def cores_of_others(before, after):
    """The cores other work kept busy between two cpu_samples: the machine's
    busy time less the run's own processes' (a process of the run that
    started between them counts from its start, one that ended counts
    none), or None without both samples."""
    if before is None or after is None or after[0] <= before[0]:
        return None
    tick = os.sysconf("SC_CLK_TCK")
    own = sum(t - before[2].get(q, 0) for q, t in after[2].items())
    return max(0.0, (after[1] - before[1] - own) / tick / (after[0] - before[0]))


class OthersLoad:
    """The cores other work kept busy over the last second, sampled on a
    thread for as long as the run lasts."""

    def __init__(self):
        self.cores = None
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        before = cpu_sample()
        while not self.done.wait(1.0):
            after = cpu_sample()
            self.cores = cores_of_others(before, after)
            before = after

    def stop(self):
        self.done.set()


OTHERS = [None]  # the run's OthersLoad, once it has started


def machine_load():
    """The figures loaded_by_others() judges by, for a verdict's figure."""
    others = OTHERS[0].cores if OTHERS[0] else None
    busy = "no figure of other work" if others is None else f"other work kept {others:.1f} cores busy in the last second"
    return f"{busy} of {cores()} (loaded by others at {OTHERS_SHARE:.0%})"


def loaded_by_others(others=None):
    """Whether other work keeps the machine's cores busy: at least
    OTHERS_SHARE of them over the last second, the run's own processes left
    out (`others` the cores it kept busy, by default the run's sampler's
    figure). A run without load of its own then meets the same limits as a
    busy one, and the client's budgets may shed its effects as they should
    on such a device. What sheds must still be the client's own report;
    this only says the run may excuse it. No figure is no excuse."""
    if others is None:
        others = OTHERS[0].cores if OTHERS[0] else None
    return others is not None and others >= OTHERS_SHARE * cores()


def run_under_load(p):
    """Whether the run is under load: a busy run's own (paused for a moment
    or not: the client's budgets are still coming back from it), or other
    work's on the machine. A run under neither is quiet."""
    return p.spinners is not None or loaded_by_others()


def may_shed_here(p, paused=False):
    """Whether the client may shed an effect now: under the run's own load
    while it runs (not while the check has paused it), or under the load of
    other work on the machine; a quiet machine draws it."""
    return (p.spinners is not None and not paused) or loaded_by_others()


class Spinners:
    """One CPU-bound process per core, for a run on a busy machine."""

    def __init__(self, busy):
        self.procs = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
                      for _ in range(cores() if busy else 0)]

    def pause(self):
        for p in self.procs:
            p.send_signal(signal.SIGSTOP)

    def resume(self):
        for p in self.procs:
            p.send_signal(signal.SIGCONT)

    def stop(self):
        for p in self.procs:
            p.kill()
            p.wait()


# When the run must end (time.monotonic()), if it was given a limit: every
# wait ends there at the latest, so that the run prints its figures before
# the test runner's timeout stops it without them.
RUN_END = [None]


def set_time_limit(seconds):
    RUN_END[0] = time.monotonic() + seconds if seconds else None


def out_of_time():
    return RUN_END[0] is not None and time.monotonic() >= RUN_END[0]


class Failures:
    def __init__(self):
        self.items = []

    def check(self, ok, text):
        print(("ok: " if ok else "FAIL: ") + text, flush=True)
        if not ok:
            self.items.append(text)
        return ok


class Lines:
    """Standard error of a process, read on a thread, searchable as it grows."""

    def __init__(self, stream, copy_path):
        self.lines = []
        self.cond = threading.Condition()
        self.copy = open(copy_path, "w")
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for raw in stream:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self.copy.write(line + "\n")
            self.copy.flush()
            with self.cond:
                self.lines.append(line)
                self.cond.notify_all()
        with self.cond:
            self.lines.append(None)  # the end of the stream
            self.cond.notify_all()

    def wait_for(self, predicate, deadline_seconds, start=0):
        """The first line at or after index `start` that satisfies predicate,
        with its index, or (None, len) once the stream ends or the deadline
        (a safety net for a hung client, never the pass condition) passes."""
        deadline = time.monotonic() + deadline_seconds
        if RUN_END[0] is not None:
            deadline = min(deadline, RUN_END[0])
        i = start
        with self.cond:
            while True:
                while i < len(self.lines):
                    line = self.lines[i]
                    if line is None:
                        return None, i
                    if predicate(line):
                        return line, i
                    i += 1
                left = deadline - time.monotonic()
                if left <= 0:
                    return None, i
                self.cond.wait(left)

    def count(self):
        with self.cond:
            return len(self.lines)

    def last(self, predicate):
        """The latest line so far that satisfies predicate, or None."""
        with self.cond:
            return next((l for l in reversed(self.lines) if l is not None and predicate(l)), None)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=False, capture_output=True)


def press(key):
    xdotool("key", "--delay", "60", key)


def stats(line):
    return dict(re.findall(r"(\w+)=(\S+)", line))


def save(picture, out_dir, name):
    path = os.path.join(out_dir, f"players_eye_{name}.png")
    picture.write_png(path)
    print(f"picture: {path}", flush=True)
    return path


def near(c, ref, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(c, ref))


def light_pixels(picture, box):
    """Pixels of light interface text: every channel at least 150, above
    the panels, the overview's fog and the lit ground."""
    return sum(1 for c in picture.pixels(box) if min(c) >= 150)


def sky_and_ground(picture):
    """(share of sky-coloured pixels in the top fifth, share of ground
    pixels, not sky-coloured, in the bottom fifth, colours in the bottom
    fifth)."""
    w, h = picture.width, picture.height
    top = list(picture.pixels((0, 0, w, h // 5)))
    bottom = list(picture.pixels((0, h - h // 5, w, h)))

    def skyish(c):
        # Between the zenith's blue and the horizon's pale grey: blue leads.
        return c[2] > c[0] + 20 and c[2] >= 150

    sky_share = sum(1 for c in top if skyish(c)) / max(1, len(top))
    ground_share = sum(1 for c in bottom if not skyish(c)) / max(1, len(bottom))
    colours = len(set(bottom))
    return sky_share, ground_share, colours


class Client:
    def __init__(self, tovek, work, name, args):
        env = dict(os.environ)
        env["TOVEK_SETTINGS"] = os.path.join(work, "settings", "settings.json")
        env["TOVEK_PROFILE"] = os.path.join(work, "profile")
        env.pop("LOCALAPPDATA", None)
        self.proc = subprocess.Popen([tovek, *args, "--diagnostics", "--cache", os.path.join(work, "cache")],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        self.lines = Lines(self.proc.stderr, os.path.join(work, f"{name}.err"))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def focus_window():
    # No window manager: the keyboard follows the pointer.
    xdotool("mousemove", "640", "360")


def wait_second_line(lines, name, at, predicate=lambda l: True, deadline=60):
    """The next once-a-second diagnostics line of that name after index at."""
    return lines.wait_for(lambda l: l.startswith(name + " ") and predicate(l), deadline, at)


def menu_text_pixels(picture):
    """Light text pixels of a menu panel in the middle of the window."""
    w, h = picture.width, picture.height
    return light_pixels(picture, (w // 20, h // 20, w - w // 20, h - h // 20))


def before_joining(a, work, f):
    """The front end's Home menu as a player first meets it, before any
    join: the reference for the menu text drawn after joining."""
    client = Client(a.tovek, work, "front_end", ["--run-for", "600"])
    try:
        lines = client.lines
        line, at = wait_second_line(lines, "help_stats", 0, lambda l: "introduction=true" in l, 90)
        if not f.check(line is not None, "the first-run hint is shown before joining"):
            return None
        focus_window()
        press("Escape")
        line, at = wait_second_line(lines, "help_stats", at, lambda l: "introduction=false" in l)
        wait_second_line(lines, "frame_stats", at)
        home = grab_screen()
        save(home, a.out_dir, "home_before_joining" + a.suffix)
        return menu_text_pixels(home)
    finally:
        client.stop()


# The window and its interface scale (1280 x 720 gives 2).
WIDTH, HEIGHT, SCALE = 1280, 720, 2
# Radians the view turns per unit of mouse motion at the default settings.
LOOK_GAIN = 0.0025
# The local match's places (cells; feet at the ground's surface y = 6).
RED_SPAWN = (14.3, 10.2)
BLUE_SPAWN = (48.7, 30.8)
HARBOUR = (2, 34, 24, 62)  # x0, z0, x1, z1 of its water
# The buildings' footprints (x0, z0, x1, z1): the red bunker, the blue house
# and the tower between them, each with one door a straight walk may enter
# and then not leave.
BUILDINGS = ((18, 2, 26, 9), (36, 46, 46, 56), (24, 40, 30, 46))
# The fixture's tools, by index: the three guns, the block, the spade, the
# grenade and the smoke grenade.
RIFLE, SMG, BLOCK, SPADE, SMOKE = 0, 1, 3, 4, 6
# The palette's purple, four steps right of the yellow selected at start.
PURPLE = (150, 70, 190)
NAME = "Eye"


def crosses(a, b, box, margin=1.0):
    """Whether the straight walk from a to b, (x, z) each, passes within
    margin of box (x0, z0, x1, z1)."""
    x0, z0, x1, z1 = box[0] - margin, box[1] - margin, box[2] + margin, box[3] + margin
    t0, t1 = 0.0, 1.0
    for start, step, low, high in ((a[0], b[0] - a[0], x0, x1), (a[1], b[1] - a[1], z0, z1)):
        if abs(step) < 1e-9:
            if not low < start < high:
                return False
            continue
        ta, tb = sorted(((low - start) / step, (high - start) / step))
        t0, t1 = max(t0, ta), min(t1, tb)
        if t0 >= t1:
            return False
    return True


def detour(a, b):
    """A corner to walk to first when the straight walk from a to b would
    run into a building, or None: one reached straight from a, from which b
    is, where there is one, and out of the water unless b is in it."""
    clear = lambda u, v: not any(crosses(u, v, box) for box in BUILDINGS)
    if clear(a, b) or any(crosses(a, a, box, 0.0) for box in BUILDINGS):
        return None  # nothing in the way, or already inside: straight ahead
    m = 1.8
    corners = [c for box in BUILDINGS for c in ((box[0] - m, box[1] - m), (box[2] + m, box[1] - m),
                                                  (box[0] - m, box[3] + m), (box[2] + m, box[3] + m))]
    reachable = [c for c in corners if math.dist(a, c) > 1.0 and clear(a, c)]
    if not reachable:
        return None
    wet = lambda c: HARBOUR[0] <= c[0] < HARBOUR[2] and HARBOUR[1] <= c[1] < HARBOUR[3]
    return min(reachable, key=lambda c: (not clear(c, b), wet(c) and not wet(b), math.dist(a, c) + math.dist(c, b)))


def parse_position(text):
    m = re.search(r"Position \{ cell: \[(-?\d+), (-?\d+), (-?\d+)\], offset: \[([-\d.e]+), ([-\d.e]+), ([-\d.e]+)\] \}",
                  text)
    if not m:
        return None
    c = [int(v) for v in m.groups()[:3]]
    o = [float(v) for v in m.groups()[3:]]
    return (c[0] + o[0], c[1] + o[1], c[2] + o[2])


class Frame:
    """The own player as one frame_stats line reports it."""

    def __init__(self, line):
        self.line = line
        self.position = parse_position(line.split(" position=", 1)[1])
        v = stats(line)
        self.yaw = float(v["yaw"])
        self.pitch = float(v["pitch"])
        self.health = int(v["health"])
        self.team = int(v["team"])
        self.life = int(v["life"])
        self.kills = int(v["kills"])
        self.status = v["status"]
        self.revision = int(v["revision"])
        self.tool = int(re.search(r"tool=WeaponId\((\d+)\)", line).group(1))
        self.ammo = [int(x) for x in re.search(r"ammo=\[([\d, ]*)\]", line).group(1).split(",") if x.strip()]


def wrap_angle(a):
    return (a + math.pi) % (2 * math.pi) - math.pi


class Interrupted(Exception):
    """The player died or a safety net ran out in the middle of a check."""


class Player:
    """The one player of the session: keys and mouse in, printed lines and
    pictures out. Every wait starts at a mark taken before the input, so a
    line from before the input never answers for it."""

    def __init__(self, client, a):
        self.client = client
        self.lines = client.lines
        self.a = a
        self.scale = safety_scale(a.busy)  # safety nets stretch on a loaded machine
        self.spinners = None  # the busy run's own load, which a check may pause
        self.gain = LOOK_GAIN
        self.life = None  # the life a check runs in; its end interrupts the check
        self.unassigned_label = None  # the pixels of "UNASSIGNED" as the Team screen drew it

    def mark(self):
        return self.lines.count()

    def line(self, name, since, predicate=lambda l: True, deadline=60):
        line, _ = self.lines.wait_for(lambda l: l.startswith(name + " ") and predicate(l),
                                      deadline * self.scale, since)
        return line

    def line_at(self, name, since, predicate=lambda l: True, deadline=60):
        return self.lines.wait_for(lambda l: l.startswith(name + " ") and predicate(l), deadline * self.scale, since)

    def frame(self, since=None, predicate=lambda f: True, deadline=30):
        """The first frame_stats at or after since (now when absent) that
        satisfies predicate."""
        since = self.mark() if since is None else since

        def wanted(l):
            f = Frame(l)
            return predicate(f) or (self.life is not None and (f.life != self.life or f.health == 0))

        line = self.line("frame_stats", since, wanted, deadline)
        if line is None:
            raise Interrupted("no frame_stats line")
        f = Frame(line)
        if self.life is not None and (f.life != self.life or f.health == 0):
            self.life = None
            raise Interrupted("the player was shot dead")
        return f

    def alive(self, deadline=60):
        """A frame of the player alive and playing, waiting out a respawn
        and the preparation of the view after it (a dark screen)."""
        self.life = None
        for _ in range(int(deadline)):
            f = self.frame(self.mark(), lambda f: f.health > 0 and f.status == "Playing", deadline)
            if dark_share(grab()) < 0.6:
                self.take_cursor()
                self.life = f.life
                return f
        raise Interrupted("the view stays dark")

    def take_cursor(self):
        """A death lets the cursor go; as a player does, a click takes it
        again (that first click only takes it), or the tool keys and the
        mouse do nothing."""
        state = self.lines.last(lambda l: l.startswith("cursor captured="))
        if state is None or state.startswith("cursor captured=true"):
            return
        m = self.mark()
        xdotool("click", "1")
        if self.line("cursor", m, lambda l: l.startswith("cursor captured=true"), 20) is None:
            raise Interrupted("the click did not take the cursor")

    def look(self, yaw, pitch, tolerance=0.02):
        """Turns the view to (yaw, pitch) with the mouse, measuring the
        motion's effect as it goes."""
        f = self.frame()
        for _ in range(8):
            dyaw = wrap_angle(yaw - f.yaw)
            dpitch = pitch - f.pitch
            if abs(dyaw) <= tolerance and abs(dpitch) <= tolerance:
                return f
            dx = round(dyaw / self.gain)
            dy = round(-dpitch / self.gain)
            xdotool("mousemove_relative", "--", str(dx), str(dy))
            before = f
            f = self.frame(self.mark())
            f = self.frame(self.mark())  # the motion is surely applied a frame later
            turned = wrap_angle(f.yaw - before.yaw)
            if dx != 0 and abs(turned) > 0.05 and abs(dyaw) > 0.1:
                # The display may scale pointer motion: learn its gain.
                self.gain = max(0.0002, min(0.02, self.gain * turned / dyaw))
        return f

    def walk_to(self, x, z, tolerance=1.5, deadline=90):
        """Walks to (x, z) with W, turning toward it every frame line, round
        a building in the way by its corner."""
        end = time.monotonic() + deadline * self.scale
        f = self.alive()
        for _ in range(3):
            corner = detour((f.position[0], f.position[2]), (x, z))
            if corner is None:
                break
            f = self.walk_straight(corner[0], corner[1], 1.0, end)
        return self.walk_straight(x, z, tolerance, end)

    def walk_straight(self, x, z, tolerance, end):
        """Walks straight to (x, z) until the monotonic time end."""
        f = self.alive()
        life = f.life
        held = False
        try:
            while time.monotonic() < end:
                px, _, pz = f.position
                dx, dz = x - px, z - pz
                if math.hypot(dx, dz) <= tolerance:
                    return f
                bearing = math.atan2(dx, dz)
                if abs(wrap_angle(bearing - f.yaw)) > 0.2:
                    if held:
                        xdotool("keyup", "w")
                        held = False
                    f = self.look(bearing, f.pitch, 0.1)
                if not held:
                    xdotool("keydown", "w")
                    held = True
                before = f.position
                f = self.frame(self.mark())
                if f.life != life or f.health == 0:
                    raise Interrupted("died on the way")
                if held and math.hypot(f.position[0] - before[0], f.position[2] - before[2]) < 0.02:
                    # Stopped by a step up (the trench's side, a hill): a
                    # player jumps.
                    press("space")
            raise Interrupted(f"did not reach ({x}, {z})")
        finally:
            if held:
                xdotool("keyup", "w")

    def own_id(self):
        """The own player's id, as the map's record names its subject."""
        line = self.line("map_stats", self.mark(), lambda l: " local=true" in l, 20)
        return stats(line).get("subject") if line else None

    def select(self, key, tool):
        """Presses a tool key until the frame reports that tool held."""
        for _ in range(4):
            m = self.mark()
            press(key)
            try:
                return self.frame(m, lambda f: f.tool == tool, 6)
            except Interrupted:
                continue
        raise Interrupted(f"tool {tool} not held")


def grab():
    return grab_screen()


def dark_share(picture):
    """The share of near-black pixels: the joining screen's backdrop."""
    rgb = picture.rgb
    samples = range(0, len(rgb) - 2, 3 * 37)
    dark = sum(1 for i in samples if max(rgb[i], rgb[i + 1], rgb[i + 2]) < 16)
    return dark / max(1, len(samples))


def box_around_centre(half):
    return (WIDTH // 2 - half, HEIGHT // 2 - half, WIDTH // 2 + half, HEIGHT // 2 + half)


def changed_share(before, after, box, threshold=30):
    """The share of pixels in box whose colour moved by more than threshold."""
    n = changed = 0
    for a, b in zip(before.pixels(box), after.pixels(box)):
        n += 1
        if sum(abs(x - y) for x, y in zip(a, b)) > threshold:
            changed += 1
    return changed / max(1, n)


def count(picture, box, predicate):
    return sum(1 for c in picture.pixels(box) if predicate(c))


def is_reddish(c):
    """The indicator's red (0.8, 0.1, 0.05), blended over the sky or the
    ground."""
    return c[0] >= 140 and c[0] >= c[1] + 60 and c[0] >= c[2] + 50


def edge_band_pixels(picture):
    """Pixels of the damage indicator's band: red within 5 pixels of an edge
    where the pixel 16 further in is not, so that a red-clad player filling
    a corner of the view does not count."""
    n = 0
    for d in range(5):
        for x in range(0, WIDTH, 2):
            for y, inner in ((d, d + 16), (HEIGHT - 1 - d, HEIGHT - 17 - d)):
                if is_reddish(picture.pixel(x, y)) and not is_reddish(picture.pixel(x, inner)):
                    n += 1
        for y in range(0, HEIGHT, 2):
            for x, inner in ((d, d + 16), (WIDTH - 1 - d, WIDTH - 17 - d)):
                if is_reddish(picture.pixel(x, y)) and not is_reddish(picture.pixel(inner, y)):
                    n += 1
    return n


def is_enemy_blue(c):
    """The blue team's colour (40, 90, 220) lit and fogged: blue well above
    green and red, more so than the sky or the water."""
    return c[2] >= 90 and c[2] >= 1.9 * c[1] and c[2] >= 2.6 * c[0]


def is_purple(c):
    return c[0] >= c[1] + 35 and c[2] >= c[1] + 60


def streak_pixels(picture, box):
    """Pixels that stand out from their neighbours three to the left and
    right by the same sign: thin vertical streaks over a sky that changes
    only from top to bottom."""
    x0, y0, x1, y1 = box
    w = picture.width
    rgb = picture.rgb
    n = 0
    for y in range(y0, y1):
        row = 3 * y * w
        for x in range(x0 + 3, x1 - 3):
            i = row + 3 * x
            v = rgb[i] + rgb[i + 1] + rgb[i + 2]
            left = rgb[i - 9] + rgb[i - 8] + rgb[i - 7]
            right = rgb[i + 9] + rgb[i + 10] + rgb[i + 11]
            if (v - left > 24 and v - right > 24) or (left - v > 24 and right - v > 24):
                n += 1
    return n


def attempts(f, text, check, tries=4):
    """Runs a check up to tries times while the match interrupts it (the
    player shot dead, say); the last outcome counts."""
    last = None
    for n in range(tries):
        if out_of_time():
            return f.check(False, f"{text}: not finished when the run's time limit (a safety net) ran out; "
                                  f"{last or 'not begun'}")
        try:
            ok, figure = check()
        except Interrupted as e:
            last = f"interrupted: {e}"
            print(f"retry {text}: {last}", flush=True)
            continue
        return f.check(ok, f"{text}: {figure}")
    return f.check(False, f"{text}: {last}")


# The checks, each as a player tries it. Each returns (passed, figure).

# Where drops are counted: the sky above the horizon right of the message
# and kill feed's text (top left), left of the minimap (top right), above
# the crosshair; no interface text or edge reaches into it.
RAIN_BOX = (WIDTH // 2 - 150, 40, WIDTH - 300, HEIGHT // 2 - 40)
# A frame that drew at least this many rain rows (falling streaks and the
# splashes of landed drops, in view) draws rain: its picture must show
# some against the sky.
RAIN_ROWS = 50
# Streak pixels that show rain in the box: two drops of a few pixels. The
# same view without drops drawn gives none, so fewer while the client drew
# rain is the fault; how many more a frame shows depends on how many drops
# the weather's budget let it draw, which load changes. Measured: frames of
# 52 to 94 rain rows showed 14 to 52 (quiet 77 rows 52, 61 rows 20, 94 rows
# 14; busy 52 rows 47), a frame of 39 rows none, and one of 93 rows none in
# the box (its drops fell elsewhere in the view), which the pictures below
# allow for.
RAIN_STREAKS = 8
# Pictures of frames that drew rain, all without streaks, that fail the
# check: drops drawn where the picture shows none.
RAIN_EMPTY_PICTURES = 6
# The fewest ticks a rain drop lives once spawned when the weather steps it
# every tick: it falls at least one, and its splash lasts the local match's
# 0.2 s (12 ticks) after it lands. A weather that steps every drop it
# spawns therefore holds at least this many ticks' spawns at any moment.
DROP_TICKS = 12
# The share of the drops spawned that land, below which the weather is
# cutting drops it could not step. A drop is spawned only where rain
# reaches it from the sky, above the ground, and falls to it within a
# second or so, so a weather that steps its drops lands nearly all of them
# (all but the last second's, still falling); a loaded machine's cut
# landed 4 % (756 of 17,836 in 45 s).
LANDED_SHARE = 0.25


def trace_index_before(lines, at):
    """The index of the last renderer_trace line before index at, or None."""
    with lines.cond:
        for i in range(min(at, len(lines.lines)) - 1, -1, -1):
            l = lines.lines[i]
            if l is not None and l.startswith("renderer_trace "):
                return i
    return None


def shown_frames(p):
    """A picture of the window, the renderer_trace lines of every frame it
    may show (from the last frame presented before the grab to the first
    whose line was printed after it: a frame's line follows its
    presentation) and the index of the line after its last frame's."""
    before = trace_index_before(p.lines, p.mark())
    picture = grab()
    after_mark = p.mark()
    line, after = p.lines.wait_for(lambda l: l.startswith("renderer_trace "), 10 * p.scale, after_mark)
    if before is None or line is None:
        return picture, [], after
    with p.lines.cond:
        frames = [l for l in p.lines.lines[before:after + 1] if l is not None and l.startswith("renderer_trace ")]
    return picture, frames, after + 1


def last_before(lines, name, at):
    """The last `name` line before index at, or None."""
    with lines.cond:
        return next((l for l in reversed(lines.lines[:at]) if l is not None and l.startswith(name + " ")), None)


def effects_shed(p, at=None):
    """Whether the client's last report before index at (before now when
    absent) gave its render scale at the floor (render_stats
    quality=0.500): the frame-time controller lowers the effects density to
    0 exactly when the render scale reaches its floor and gives both back
    together after five fast seconds, so this is the client's own report
    that it shed every effect. Drops not drawn then are the device's limit,
    not a fault."""
    last = last_before(p.lines, "render_stats", p.mark() if at is None else at)
    return last is not None and float(stats(last).get("quality", "1")) <= 0.5


def render_scale(p):
    last = p.lines.last(lambda l: l.startswith("render_stats "))
    return stats(last).get("quality", "?") if last else "(not reported)"


def drops_offered(line):
    """The drops a frame's rain offer pays for at the rain's cost per drop
    as the frame reserved it (rain_offered_us x rain_planned /
    rain_reserved_us of its renderer_trace line), or None without those
    figures."""
    v = stats(line)
    try:
        offered, planned, reserved = (int(v[k]) for k in ("rain_offered_us", "rain_planned", "rain_reserved_us"))
    except (KeyError, ValueError):
        return None
    if planned <= 0 or reserved <= 0:
        return None
    return offered * planned / reserved


def weather_cut(seconds, frames=()):
    """(cut, figure) of the weather_stats lines over the rain pictures'
    seconds, each as (tick, live, emitted, impacts), and the renderer_trace
    lines of the pictures' frames. Drop stepping runs under the time its
    tick offers and cuts the drop list to the drops it stepped, so a device
    too slow for its rain keeps spawning at its full rate (emitted rising)
    while it holds only the few drops it could step (live low, but above 0
    in every second: it does step some) and the rest vanish before they
    land: impacts still rise, but fewer than LANDED_SHARE of the drops land.
    That explains thin rain only where the drops spawned would, stepped,
    have been rain enough to draw (at least RAIN_ROWS in DROP_TICKS ticks'
    spawns), and where most of the frames' weather offers paid for fewer
    drops than that (drops_offered): a device with time for its drops is
    not cut. A client whose rain is thin for any other reason (few spawned,
    drawn thin, never stepped) is not cut, and a missing figure never makes
    a cut."""
    if len(seconds) < 2:
        return False, f"{len(seconds)} weather_stats lines over the pictures' seconds"
    ticks = seconds[-1][0] - seconds[0][0]
    spawned = seconds[-1][2] - seconds[0][2]
    landed = seconds[-1][3] - seconds[0][3]
    most = max(s[1] for s in seconds)
    if ticks <= 0 or spawned <= 0:
        return False, f"the weather spawned {spawned} drops in {ticks} ticks, holding up to {most}"
    held = spawned / ticks * DROP_TICKS
    figure = f"the weather spawned {spawned} drops in {ticks} ticks ({spawned / ticks:.1f} a tick), held " \
             f"{[s[1] for s in seconds]} and landed {landed} ({landed / spawned:.0%}; weather_stats emitted, live and " \
             f"impacts)"
    if min(s[1] for s in seconds) <= 0 or landed <= 0:
        return False, f"{figure}: a weather that holds no drop in some second or lands none steps none, which " \
                      f"no lack of time explains"
    if held < RAIN_ROWS:
        return False, f"{figure}; stepped, {DROP_TICKS} ticks' spawns would hold {held:.0f}, too few to draw " \
                      f"{RAIN_ROWS} rows"
    if landed >= LANDED_SHARE * spawned:
        return False, figure
    offers = [drops_offered(l) for l in frames]
    small = sum(1 for d in offers if d is not None and d < held)
    paid = f"{small} of {len(offers)} frames' weather offers paid for fewer than the {held:.0f} drops stepping would " \
           f"hold ({[None if d is None else round(d) for d in offers[:12]]} drops)"
    if len(offers) < 3 or small * 2 <= len(offers):
        return False, f"{figure}; {paid}: the device had time for its drops"
    return True, f"{figure}; {paid}"


def rain_verdict(best, empty, most_rows, pictures, shed, may_shed, weather=(), frames=()):
    """(passed, figure) of the rain pictures: `best` is (streak pixels, rows
    drawn) of the picture with the most streaks among frames that drew at
    least RAIN_ROWS rain rows (None when no frame did), `empty` the (rows,
    streaks) of such pictures that show no drops, `most_rows` the most rows
    any picture's frames drew, `shed` whether the client reported its
    effects shed over every picture's frames, `may_shed` whether this run
    may excuse a device's limit over every picture (only under load, the
    run's own while it ran or other work's: a quiet machine draws its
    rain), `weather` the (tick, live, emitted, impacts) of the
    weather_stats lines over the pictures' seconds, `frames` the
    renderer_trace lines of the pictures' frames. Rain too thin to look for
    passes only where the run may shed and the client did: its effects at
    their floor, or its drop stepping out of time (weather_cut). A budget
    that keeps it under RAIN_ROWS on a device with time to spare is the
    fault."""
    if best is not None and best[0] >= RAIN_STREAKS:
        return True, f"a frame drawing {best[1]} rain rows shows {best[0]} streak pixels against the sky " \
                     f"(at least {RAIN_STREAKS})"
    if empty:
        return False, f"no rain shown though the client drew drops: frames of {[r for r, _ in empty]} rain rows " \
                      f"show {[n for _, n in empty]} streak pixels against the sky (at least {RAIN_STREAKS})"
    rows = f"the client drew at most {most_rows} rain rows a frame in {pictures} pictures (at least {RAIN_ROWS} " \
           f"show drops to look for)"
    if shed and may_shed:
        return True, f"{rows}: it shed its effects (render scale at its floor, effects density 0) on this " \
                     f"machine, allowed; no frame drew enough rain to look for drops"
    cut, drops = weather_cut(weather, frames)
    if cut and may_shed:
        return True, f"{rows}: {drops}, so its drop stepping ran out of the time its ticks offered and cut the " \
                     f"drops it could not step, the device's own limit on this machine, allowed"
    if shed or cut:
        how = "it shed its effects" if shed else f"{drops}: its drop stepping cut them"
        return False, f"{rows}, and {how} with nothing but itself loading the machine: a quiet run must draw its " \
                      f"rain"
    return False, f"{rows}, while it did not shed its effects (render scale above its floor) nor cut its drops " \
                  f"for want of time ({drops}): its rain is kept under {RAIN_ROWS} rows where it should draw"


def check_rain(p, out):
    """The client reports each frame's rain rows (renderer_trace
    rain_instances=): a picture of frames that drew rain must show drops
    against the sky. Under load the client may shed its effects, and says
    so; rain kept thin while it does not is a fault. The check waits for
    frames that draw rain and, in a busy run, pauses its own load for
    them; a quiet run must see rain."""
    p.alive()
    # Slightly up: the sky fills the upper half, where drops fall within
    # the rain's radius in front of the eye.
    p.look(0.0, 0.25)
    m = p.mark()
    paused = False
    weather = p.line("weather_stats", m, lambda l: int(stats(l).get("live", "0")) > 0, 20)
    if weather is None and p.spinners is not None:
        # The client shed its weather under the run's own load (its drops
        # stop being emitted): the conditions where it draws them are a
        # quieter machine.
        p.spinners.pause()
        paused = True
        weather = p.line("weather_stats", p.mark(), lambda l: int(stats(l).get("live", "0")) > 0, 40)
    if weather is None:
        shed = effects_shed(p)  # as the wait ended, before the run's load resumes
        may_shed = may_shed_here(p, paused)
        if paused:
            p.spinners.resume()
        last = p.lines.last(lambda l: l.startswith("weather_stats "))
        v = stats(last) if last else {}
        drops = f"weather_stats live={v.get('live', '?')} emitted={v.get('emitted', '?')}, rain={v.get('rain', '?')}"
        if shed and may_shed:
            return True, f"the client shed its effects on this machine (render scale at its floor, effects density " \
                         f"0), so no rain to look for: allowed ({drops})"
        return False, f"no drops falling ({drops}, render scale {render_scale(p)}) within " \
                      f"{(60 if paused else 20) * p.scale:.0f} s (a safety net)" \
                      f"{', the run' + chr(39) + 's own load paused for the last ' + str(round(40 * p.scale)) + ' s' if paused else ''}"
    # A safety net for a client that never draws its rain, not a pass
    # condition: a picture a second, half of them under the run's load.
    tries = int(30 * p.scale)
    best = None  # (streak pixels, rows drawn, picture)
    empty = []  # (rows drawn, streak pixels) of pictures of rain without drops shown
    most_rows = 0
    seen = []  # (rows drawn, streak pixels) of every picture, for the figure
    shed = []  # whether the client reported its effects shed over each picture's frames
    may_shed = []  # whether the run may excuse a shed as each picture was taken
    traces = []  # the renderer_trace lines of every picture's frames
    first_at = last_at = p.mark()  # the pictures' seconds
    try:
        for n in range(tries):
            if n == tries // 2 and p.spinners is not None and not paused and (best is None or best[0] < RAIN_STREAKS):
                # The client shed or thinned its rain under the run's own
                # load: the conditions where it draws rain are a quieter
                # machine, and five fast seconds give its effects back.
                p.spinners.pause()
                paused = True
            p.frame(p.mark())
            picture, frames, last_at = shown_frames(p)
            shed.append(effects_shed(p, last_at))
            may_shed.append(may_shed_here(p, paused))
            traces.extend(frames)
            rows = min((int(stats(l).get("rain_instances", "0")) for l in frames), default=0)
            most_rows = max(most_rows, rows)
            streaks = streak_pixels(picture, RAIN_BOX)
            seen.append((rows, streaks))
            if rows < RAIN_ROWS:
                continue  # shed or thinned: a frame that draws rain is awaited
            if best is None or streaks > best[0]:
                best = (streaks, rows, picture)
            if streaks >= RAIN_STREAKS:
                break
            empty.append((rows, streaks))
            if len(empty) >= RAIN_EMPTY_PICTURES:
                break
    finally:
        if paused:
            p.spinners.resume()
    if best is not None:
        save(best[2], out, "rain" + p.a.suffix)
    live = max(int(stats(l)["live"]) for l in p.lines.lines[m:] if l and l.startswith("weather_stats "))
    load = " (the run's own load paused)" if paused else ""
    print(f"rain pictures (rows drawn, streak pixels): {seen}", flush=True)
    seconds = weather_seconds(p.lines, first_at, last_at)
    # Excused by a shed only where the client had shed for every picture's
    # frames, and only where the run was loaded as each was taken: the state
    # at the verdict, after the run's load resumed, says nothing of them.
    ok, figure = rain_verdict(best and best[:2], empty, most_rows, len(seen), bool(shed) and all(shed),
                              bool(may_shed) and all(may_shed), seconds, traces)
    return ok, f"{figure}{load}; up to {live} drops falling, {sum(shed)} of {len(shed)} pictures' frames shed, " \
               f"{sum(may_shed)} of {len(may_shed)} taken under load, render scale {render_scale(p)}; {machine_load()}"


def weather_seconds(lines, start, end):
    """(tick, live, emitted, impacts) of the weather_stats lines between
    indexes start and end, with the last one before start, which opens the
    span."""
    with lines.cond:
        chosen = [l for l in lines.lines[start:end] if l is not None and l.startswith("weather_stats ")]
    opening = last_before(lines, "weather_stats", start)
    return [(int(v["tick"]), int(v["live"]), int(v["emitted"]), int(v["impacts"]))
            for v in map(stats, ([opening] if opening else []) + chosen)]


def check_chat(p, out):
    p.alive()
    text = "hello from the eye"
    m = p.mark()
    press("t")
    if p.line("ui_stats", m, lambda l: "screen=Chat" in l, 20) is None:
        raise Interrupted("the chat line did not open")
    xdotool("type", "--delay", "60", text)
    m = p.mark()
    press("Return")
    shown = p.line("feed_chat", m, lambda l: text in l, 30)
    # The message feed sits at the bottom left above the HUD's health line;
    # a respawn's dark joining screen may hide it for a moment.
    box = (0, HEIGHT // 2, WIDTH // 2, HEIGHT - 70)
    light = 0
    for _ in range(3):
        p.life = None
        p.alive()
        picture = grab()
        light = count(picture, box, lambda c: min(c) >= 228)
        if light >= 150:
            break
    save(picture, out, "chat" + p.a.suffix)
    return shown is not None and light >= 150, f"{shown!r}, {light} white text pixels in the message feed"


def ping_rows(picture):
    """The scoreboard's rows with a number drawn in the ping column: text at
    least 10 pixels tall and at most three glyphs wide (the column's header
    reads "PING", four glyphs; an unknown ping is a dash)."""
    xp = WIDTH - 8 * SCALE - 12 * SCALE - 56 * SCALE
    x1 = WIDTH - 8 * SCALE - 12 * SCALE
    rows = []
    y = 0
    while y < HEIGHT - 20 * SCALE:
        band = (xp, y, x1, y + 20 * SCALE)
        ys, xs = [], []
        for yy in range(band[1], band[3]):
            for xx in range(band[0], band[2]):
                c = picture.pixel(xx, yy)
                if min(c) >= 120 and max(c) - min(c) < 60:
                    ys.append(yy)
                    xs.append(xx)
        if ys and max(ys) - min(ys) >= 10 and max(xs) - min(xs) < 3 * 8 * SCALE:
            rows.append((min(ys), max(xs) - min(xs) + 1))
            y = max(ys) + 2
        else:
            y += 2
    return rows


def check_scoreboard(p, out):
    p.alive()
    m = p.mark()
    xdotool("keydown", "Tab")
    try:
        shown = p.line("scoreboard_stats", m, lambda l: True, 20)
        players = [l for l in p.lines.lines[m:] if l and l.startswith("scoreboard_player ")]
        p.frame(p.mark())
        picture = grab()
    finally:
        xdotool("keyup", "Tab")
    save(picture, out, "scoreboard" + p.a.suffix)
    if shown is None:
        return False, "no scoreboard drawn"
    n = int(stats(shown)["players"])
    pings = ping_rows(picture)
    return n >= 4 and len(pings) >= n, (f"{n} players listed (the player and the bots), "
                                        f"{len(pings)} rows with a ping, {len(players)} row lines")


def check_full_map(p, out):
    p.alive()
    before = grab()
    m = p.mark()
    press("m")
    shown = p.line("map_stats", m, lambda l: "full=true" in l, 20)
    p.frame(p.mark())
    picture = grab()
    save(picture, out, "full_map" + p.a.suffix)
    m = p.mark()
    press("m")
    p.line("ui_stats", m, lambda l: "full_map=false" in l, 20)
    share = changed_share(before, picture, (0, 0, WIDTH, HEIGHT))
    return shown is not None and share >= 0.4, f"{share:.2f} of the window turned into the map"


def minimap_state(p, wanted):
    for _ in range(4):
        m = p.mark()
        line = p.line("ui_stats", m, deadline=20)
        if line is not None and (f"minimap={'true' if wanted else 'false'}" in line):
            return line
        press("n")
    return None


def check_minimap(p, out):
    p.alive()
    rect = (WIDTH - 8 * SCALE - 128 * SCALE, 8 * SCALE, WIDTH - 8 * SCALE, 8 * SCALE + 128 * SCALE)
    hidden = minimap_state(p, False)
    p.frame(p.mark())
    without = grab()
    shown = minimap_state(p, True)
    p.frame(p.mark())
    with_map = grab()
    save(with_map, out, "minimap" + p.a.suffix)
    share = changed_share(without, with_map, rect)
    return hidden is not None and shown is not None and share >= 0.5, \
        f"{share:.2f} of the minimap's square drawn over the view"


# Where digging and building look: west, across open ground and off the
# way south to the harbour, so that neither the hole nor the block stands
# in the swim's path.
WEST = -math.pi / 2


def aimed_ground(p, pitch, yaw=0.0):
    """Looks down at the ground ahead and returns the aimed block."""
    p.look(yaw, pitch)
    line = p.line("voxel_stats", p.mark(), lambda l: "target=Some" in l, 20)
    if line is None:
        raise Interrupted("no block aimed at")
    return re.search(r"target=Some\((\[[^\]]*\])\)", line).group(1)


def check_dig(p, out):
    f = p.alive()
    # The spade is the melee tool: its key is 1.
    p.select("1", SPADE)
    # The spade reaches three cells: steeply down at the grass before the
    # feet; once it is gone the earth below shows, darker and brown, in
    # the middle of the view.
    target = aimed_ground(p, -1.0, WEST)
    p.frame(p.mark())
    before = grab()
    after_line = None
    for _ in range(4):
        # A blow damages the block, the next breaks it.
        m = p.mark()
        xdotool("click", "1")
        after_line = p.line("voxel_stats", m, lambda l: target not in l, 3)
        if after_line is not None:
            break
    # The client knows the block is gone; the frames that follow show it
    # once the terrain around it is drawn anew.
    share, after = 0.0, None
    for _ in range(10 if after_line is not None else 1):
        p.frame(p.mark())
        after = grab()
        share = changed_share(before, after, box_around_centre(40))
        if share >= 0.2:
            break
    save(after, out, "dug" + p.a.suffix)
    return after_line is not None and share >= 0.2, \
        f"block {target} gone (now {after_line and after_line.split(' ', 1)[1]}), {share:.2f} of the aimed spot changed"


def check_build(p, out):
    p.alive()
    p.select("2", BLOCK)
    # Step the palette to its purple.
    for _ in range(8):
        m = p.mark()
        line = p.line("ui_stats", m, deadline=20)
        if line and f"color=[{PURPLE[0]}, {PURPLE[1]}, {PURPLE[2]}]" in line:
            break
        press("Right")
    else:
        return False, f"the palette never reached {PURPLE}"
    # A single block goes out on the click; a preview exists only while a
    # line or stencil is dragged, so the aimed ground is what to wait for.
    # The block lands on the aimed cell's top face; seen from there its
    # front face covers the middle of the view.
    aimed_ground(p, -0.6, WEST)
    before = grab()
    revision = p.frame().revision
    m = p.mark()
    xdotool("click", "1")
    placed = p.line("frame_stats", m, lambda l: Frame(l).revision > revision, 20)
    box = box_around_centre(60)
    purple, after = 0, None
    for _ in range(10 if placed is not None else 1):
        p.frame(p.mark())
        after = grab()
        purple = count(after, box, is_purple) - count(before, box, is_purple)
        if purple >= 300:
            break
    save(after, out, "built" + p.a.suffix)
    return placed is not None and purple >= 300, f"{purple} new pixels of the palette's purple {PURPLE} where the block went"


def smoke_fields(p):
    """The smoke fields the client last reported."""
    line = p.lines.last(lambda l: l.startswith("smoke_stats "))
    return int(stats(line).get("fields", "0")) if line else 0


def check_smoke(p, out):
    """Throws the smoke grenade at the ground ahead: the player's own
    grenade spent, a new smoke field drawn, and the view greyed by it."""
    p.alive()
    f = p.frame()
    if f.tool != SMOKE:
        f = p.select("4", SMOKE)
    if f.ammo[SMOKE] == 0:
        raise Interrupted("no smoke grenade left")
    p.look(0.0, -0.15)
    fields = smoke_fields(p)
    before = grab()
    m = p.mark()
    # A press and a release: the smoke grenade is thrown at once.
    xdotool("mousedown", "1")
    p.frame(p.mark())
    xdotool("mouseup", "1")
    thrown = p.frame(m, lambda g: g.ammo[SMOKE] < f.ammo[SMOKE], 20)
    drawn = p.line("smoke_stats", m, lambda l: int(stats(l).get("fields", "0")) > fields
                   and int(stats(l).get("drawn", "0")) > 0, 30)
    p.frame(p.mark())
    after = grab()
    save(after, out, "smoke" + p.a.suffix)
    box = (0, 0, WIDTH, HEIGHT * 3 // 4)
    share = changed_share(before, after, box)

    def grey(c):
        return max(c) - min(c) < 25 and min(c) >= 90

    more_grey = count(after, box, grey) - count(before, box, grey)
    return drawn is not None and share >= 0.1 and more_grey > 0, \
        f"{thrown.ammo[SMOKE]} smoke grenades left; {drawn and drawn.split(' ', 1)[1]}; " \
        f"{share:.2f} of the view changed, {more_grey} more grey pixels"


def find_enemy(picture):
    """The centre of the largest patch of the enemy's colour, the HUD's
    corners and the reticle left out, with its pixel count."""
    xs, ys = [], []
    for y in range(60, HEIGHT - 100, 2):
        for x in range(0, WIDTH, 2):
            if abs(x - WIDTH // 2) < 8 and abs(y - HEIGHT // 2) < 8:
                continue
            if is_enemy_blue(picture.pixel(x, y)):
                xs.append(x)
                ys.append(y)
    if len(xs) < 4:
        return None
    xs.sort()
    ys.sort()
    return xs[len(xs) // 2], ys[len(ys) // 2], len(xs)


def hit_on_player(line, me):
    v = stats(line)
    return v.get("id") == "hit" and v.get("actor") == me and v.get("target", "0") != "0"


def enemy_contacts(p, since, own_team):
    """Enemy players the minimap shows, as (x, y, z) positions."""
    out = []
    for l in p.lines.lines[since:]:
        if l and l.startswith("map_contact kind=Player") and f" team={own_team} " not in l:
            pos = parse_position(l.split(" position=", 1)[1])
            if pos:
                out.append(pos)
    return out


def is_debris(c):
    """The hit's debris where it struck a body: pale grey cubes (the
    effect's model tinted white, lit or shaded), greyer than the sky's
    palest blue."""
    return min(c) >= 150 and max(c) - min(c) <= 12


# Around the sight, where the struck bot stands: the box the debris is
# looked for in, and within it the held gun and the flash at its muzzle,
# lower right of the sight, which are left out.
SIGHT_BOX = (WIDTH // 2 - 200, HEIGHT // 2 - 200, WIDTH // 2 + 200, HEIGHT // 2 + 200)
MUZZLE_BOX = (WIDTH // 2 - 40, HEIGHT // 2 + 10, WIDTH, HEIGHT)


def same_view(a, b):
    """Whether two pictures show the same view, not turned between them:
    most pixels (every fourth, the HUD's band left out) unchanged, whatever
    moved in front of the camera meanwhile."""
    n = changed = 0
    for y in range(0, HEIGHT - 80, 4):
        for x in range(0, WIDTH, 4):
            n += 1
            if sum(abs(u - v) for u, v in zip(a.pixel(x, y), b.pixel(x, y))) > 30:
                changed += 1
    return changed <= 0.25 * n


def debris_pixels(with_debris, without):
    """Pixels about the sight that are debris in the first picture and
    not in the second, taken at the same view once no particle is left:
    small pieces only (at most 300 pixels each), as the debris of a hit
    some cells away looks; a flash particle passing the camera is larger."""
    x0, y0, x1, y1 = SIGHT_BOX
    new = set()
    for y in range(y0, y1):
        for x in range(x0, x1):
            if MUZZLE_BOX[0] <= x and MUZZLE_BOX[1] <= y:
                continue
            if is_debris(with_debris.pixel(x, y)) and not is_debris(without.pixel(x, y)):
                new.add((x, y))
    n = 0
    seen = set()
    for start in new:
        if start in seen:
            continue
        piece, todo = 0, [start]
        seen.add(start)
        while todo:
            x, y = todo.pop()
            piece += 1
            for q in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if q in new and q not in seen:
                    seen.add(q)
                    todo.append(q)
        if piece <= 300:
            n += piece
    return n


def where_the_enemy_is(p, f, standing=False):
    """The enemy's spawn if the server's players were told to stand still
    (they stand there); else the nearest enemy the minimap shows; while
    none is spotted, where the player's teammates are (the bots walk
    towards their enemies, so the fight is there); else the enemy's spawn."""
    if standing:
        return BLUE_SPAWN[0], 6.0, BLUE_SPAWN[1]
    m = p.mark()
    p.line("map_contact", m, lambda l: "kind=Player" in l, 10)
    p.frame(p.mark())
    contacts = enemy_contacts(p, m, f.team)
    ex, _, ez = f.position
    if contacts:
        return min(contacts, key=lambda c: math.hypot(c[0] - ex, c[2] - ez))
    mates = []
    for l in p.lines.lines[m:]:
        if l and l.startswith("map_contact kind=Player") and f" team={f.team} " in l:
            pos = parse_position(l.split(" position=", 1)[1])
            if pos:
                mates.append(pos)
    if mates:
        return tuple(sum(c[i] for c in mates) / len(mates) for i in range(3))
    return BLUE_SPAWN[0], 6.0, BLUE_SPAWN[1]


def check_shot_at_bot(p, out):
    """Walks towards the enemy's spawn, where the server's players stand
    still, finds the enemy by its team colour in the picture and
    holds the trigger of the automatic gun with the sight on it. A hit on it is the bot's damage (the server's hit
    event names it); the hit mark is the debris drawn where it was struck,
    seen once the trigger is let go and the muzzle's flash is out."""
    started = p.mark()
    f = p.alive()
    if f.tool != SMG:
        f = p.select("3", SMG)
    focal = (HEIGHT / 2) / math.tan(math.radians(75.0) / 2)
    me = p.own_id()
    # Close enough for the debris to show: a short walk towards the enemy,
    # as far as it goes.
    tx, ty, tz = where_the_enemy_is(p, f, standing=True)
    if math.hypot(tx - f.position[0], tz - f.position[2]) > 12:
        try:
            p.walk_to(tx, tz, 10.0, 40)
        except Interrupted:
            pass
        f = p.frame()
        tx, ty, tz = where_the_enemy_is(p, f, standing=True)
    ex, ey, ez = f.position
    d = math.hypot(tx - ex, tz - ez)
    p.look(math.atan2(tx - ex, tz - ez), math.atan2(ty + 1.0 - (ey + 2.25), max(d, 0.1)), 0.03)
    m = p.mark()
    held = False
    hit = None
    mark = None  # (debris pixels, picture, particle line)
    unseen = 0
    paused = False
    try:
        # A loaded machine draws fewer frames to aim in: it may take longer.
        for _ in range(int(60 * p.scale)):
            line, at = p.line_at("mod_effect", m, lambda l: hit_on_player(l, me), 0.05)
            if line is None:
                picture = grab()
                seen = find_enemy(picture)
                unseen = 0 if seen is not None else unseen + 1
                if unseen >= 8:
                    # Out of sight: turn towards where the minimap last showed it.
                    unseen = 0
                    if held:
                        xdotool("mouseup", "1")
                        held = False
                    f = p.frame()
                    tx, ty, tz = where_the_enemy_is(p, f, standing=True)
                    ex, ey, ez = f.position
                    d = math.hypot(tx - ex, tz - ez)
                    p.look(math.atan2(tx - ex, tz - ez), math.atan2(ty + 1.0 - (ey + 2.25), max(d, 0.1)), 0.05)
                    continue
                if seen is not None:
                    x, y, _ = seen
                    dx = math.atan((x - WIDTH / 2) / focal) / p.gain
                    dy = math.atan((y - HEIGHT / 2) / focal) / p.gain
                    xdotool("mousemove_relative", "--", str(round(dx)), str(round(dy)))
                    if not held:
                        xdotool("mousedown", "1")
                        held = True
                last = p.lines.last(lambda l: l.startswith("frame_stats "))
                if last is not None and Frame(last).ammo[SMG] == 0:
                    if held:
                        xdotool("mouseup", "1")
                        held = False
                    press("r")
                continue
            hit = line
            # Let go and hold still: the flash dies within a frame, the
            # debris lives on a little; once no particle is left, the same
            # view without it.
            if held:
                xdotool("mouseup", "1")
                held = False
            shots = [grab() for _ in range(4)]
            live = p.line("particle_stats", at, deadline=5)
            gone_at = p.mark()
            gone = p.line("particle_stats", gone_at, lambda l: stats(l).get("live") == "0", 10)
            if gone is None:
                m = p.mark()
                continue
            clear = grab()
            # A picture taken while the view still turned compares nothing.
            counted = [(debris_pixels(s, clear), s) for s in shots if same_view(s, clear)]
            print(f"debris after a hit: {[n for n, _ in counted]} of {len(shots)} pictures in the same view", flush=True)
            if not counted:
                m = p.mark()
                continue
            n, shot = max(counted, key=lambda t: t[0])
            if mark is None or n > mark[0]:
                mark = (n, shot, live)
            if n >= 12:
                break
            if p.spinners is not None and not paused and shed_particles(p, started)[1] > 0:
                # The client shed debris it could not pay for, as it may on a
                # loaded machine: the run's own load is taken off for the next
                # hits, so that the picture shows the debris the client draws.
                p.spinners.pause()
                paused = True
                print("the client shed particles under load: the run's own load paused for the next hits", flush=True)
            m = p.mark()
    finally:
        if held:
            xdotool("mouseup", "1")
        if paused:
            p.spinners.resume()
    if hit is None:
        raise Interrupted("no hit landed")
    if mark is None:
        raise Interrupted("no view without particles after the hit")
    n, shot, live = mark
    save(shot, out, "hit" + p.a.suffix)
    particles = stats(live) if live else {}
    figure = f"{hit.split(' ', 1)[1]}; {n} pixels of debris about the sight; " \
             f"particles live={particles.get('live', '?')} emitted={particles.get('emitted', '?')}"
    if n < 12:
        emitted, dropped = shed_particles(p, started)
        figure += f"; particles emitted {emitted}, shed by the effects budget {dropped}" \
                  + ("; the run's own load was paused for the later hits" if paused else "")
    return n >= 12, figure


def shed_particles(p, since):
    """Particles emitted and dropped by the effects budget since a mark, as
    the client's particle_stats lines count them."""
    seconds = [stats(l) for l in p.lines.lines[since:] if l and l.startswith("particle_stats ")]
    return (sum(int(v.get("emitted", "0")) for v in seconds),
            sum(int(v.get("dropped", "0")) for v in seconds))


def check_damage_indicator(p, out):
    """Waits to be shot; the red band at the window's edge then shows."""
    p.alive()
    p.life = None  # a lethal hit draws no indicator; the next one may
    for _ in range(6):
        m = p.mark()
        hit = p.line("damage_feedback", m, deadline=240)
        if hit is None:
            return False, "never shot"
        # The band holds 0.4 s and fades by 1.6 s: the frames drawn in that
        # time, the one that shows most of it kept.
        edges, picture = -1, None
        for _ in range(5):
            shot = grab()
            n = edge_band_pixels(shot)
            if n > edges:
                edges, picture = n, shot
        save(picture, out, "damage_indicator" + p.a.suffix)
        if edges >= 150:
            return True, f"{hit.split(' ', 1)[1]}: {edges} pixels of the red band at the window's edges"
    return False, f"no indicator drawn ({edges} red pixels at the edges)"


def check_kill_line(p, out):
    """A kill in the match shows in the combat feed at the top left."""
    since = p.mark()
    line = p.line("mod_effect", since, lambda l: stats(l).get("id") == "kill", 120)
    if line is None:
        return False, "no kill"
    text = line.split(" text=", 1)[1]
    # The line stays seven seconds: the pictures of the next few frame
    # lines, the one that shows most of it kept (a frame the window has not
    # presented yet shows the view before the kill).
    feed, picture = -1, None
    for _ in range(4):
        p.frame(p.mark())
        shot = grab()
        # The feed's white text, brighter than the sky's palest grey.
        n = count(shot, (0, 0, WIDTH // 2, 120), lambda c: min(c) >= 228)
        if n > feed:
            feed, picture = n, shot
        if feed >= 100:
            break
    save(picture, out, "kill" + p.a.suffix)
    return feed >= 100, f"{text!r}: {feed} white text pixels in the combat feed"


def check_swim(p, out):
    f = p.alive()
    target = ((HARBOUR[0] + HARBOUR[2]) / 2, (HARBOUR[1] + HARBOUR[3]) / 2 - 4)
    # Straight towards the basin from where the checks before left the
    # player, over its side nearest to it.
    x = min(max(f.position[0], HARBOUR[0] + 4), HARBOUR[2] - 4)
    f = p.walk_to(x, target[1], 2.0)
    p.look(0.0, -0.6, 0.1)
    m = p.mark()
    xdotool("keydown", "w")
    xdotool("keydown", "Control_L")
    try:
        try:
            line = p.line("water_stats", m, lambda l: "submerged=true" in l, 40)
        finally:
            xdotool("keyup", "w")
        p.frame(p.mark())
        picture = grab()
    finally:
        # Held on, it would crouch every later check (and make their keys chords).
        xdotool("keyup", "Control_L")
    save(picture, out, "under_water" + p.a.suffix)
    box = (0, 0, WIDTH, HEIGHT * 3 // 4)
    tinted = count(picture, box, lambda c: c[2] > c[0] + 30 and c[1] > c[0] + 20) / max(1, (box[2] * box[3]))
    return line is not None and tinted >= 0.5, f"{line and line.split(' ', 1)[1]}; {tinted:.2f} of the view in the water's tint"


def leave_and_join_again(p, out, port):
    p.alive()
    p.life = None  # leaving ends the life; that is no interruption here
    m = p.mark()
    press("Escape")
    if p.line("ui_stats", m, lambda l: "screen=Menu" in l, 20) is None:
        return False, "no menu"
    press("End")
    press("Up")
    m = p.mark()
    press("Return")
    left = p.line("departure", m, deadline=30)
    browser = p.line("browser_stats", m, deadline=30)
    page = stats(browser).get("page", "?") if browser else "?"
    # Back on the front end: the direct join with the same address.
    joined_from = page
    m = p.mark()
    if page != "Home":
        press("Escape")
        p.line("browser_stats", m, lambda l: "page=Home" in l, 20)
    press("Home")
    press("Down")
    m = p.mark()
    press("Return")
    if p.line("browser_stats", m, lambda l: "page=Direct" in l, 20) is None:
        return False, "the direct join page did not open"
    press("ctrl+a")
    xdotool("type", "--delay", "60", f"127.0.0.1:{port}")
    m = p.mark()
    press("Return")
    playing = p.line("playing", m, deadline=120)
    team = p.line("ui_stats", m, lambda l: "screen=Team" in l, 120)
    p.frame(p.mark())
    picture = grab()
    save(picture, out, "team_again" + p.a.suffix)
    return left is not None and playing is not None and team is not None, \
        f"left ({left}), back from the {joined_from} page, {playing}, the Team screen open"


# The death overlay, drawn in the middle of the window over the dead
# player's own body: the content's death label in amber, the combat line
# that names the killer in white below it, and the respawn countdown in
# white below that (interface scale 2).
DEATH_LABEL_BOX = (WIDTH // 2 - 300, HEIGHT // 2 - 60, WIDTH // 2 + 300, HEIGHT // 2 - 22)
DEATH_LINE_BOX = (WIDTH // 2 - 400, HEIGHT // 2 - 20, WIDTH // 2 + 400, HEIGHT // 2 + 18)
COUNTDOWN_BOX = (WIDTH // 2 - 300, HEIGHT // 2 + 22, WIDTH // 2 + 300, HEIGHT // 2 + 60)
# Where "UNASSIGNED" would stand, bottom left, for a view of nobody: its
# line alone, not the line above, where a player who died in water still
# has "AIR" drawn in the same grey.
UNASSIGNED_BOX = (0, HEIGHT - 44, 400, HEIGHT - 12)
AMBER = (255, 194, 69)
HUD_GREY = (178, 189, 191)


def is_amber(c):
    return near(c, AMBER, 30)


def is_hud_grey(c):
    return near(c, HUD_GREY, 14)


def label_mask(picture, box):
    """The pixels of the one label in box on a plain backdrop (the most
    common colour there): the label's shape as this client draws it, or
    None when box holds too little to be a label."""
    x0, y0, x1, y1 = box
    colours = {}
    for c in picture.pixels(box):
        colours[c] = colours.get(c, 0) + 1
    backdrop = max(colours, key=colours.get)
    mask = frozenset((x, y) for y in range(y0, y1) for x in range(x0, x1)
                     if sum(abs(a - b) for a, b in zip(picture.pixel(x, y), backdrop)) > 30)
    return mask if len(mask) >= 200 else None


def label_drawn(picture, box, mask, predicate):
    """How much the label of `mask` is drawn in the colour of `predicate`:
    the share of its pixels that are, less the share of the rest of box
    that are (0 for a plain area of that colour, near 1 for the label)."""
    x0, y0, x1, y1 = box
    on = sum(1 for x, y in mask if predicate(picture.pixel(x, y)))
    rest = (x1 - x0) * (y1 - y0) - len(mask)
    off = count(picture, box, predicate) - on
    return on / len(mask) - off / rest


def white_text(picture, box):
    return count(picture, box, lambda c: min(c) >= 228)


def own_death(p, deadline=240):
    """Waits, under the bots' fire, for the player's death: (its first
    frame dead, the kill line naming the player, the index before it)."""
    f = p.alive()
    me = p.own_id()
    p.life = None  # the death is what is waited for here
    m = p.mark()
    dead = p.frame(m, lambda g: g.health == 0 or g.life != f.life, deadline)
    if dead.health != 0:
        raise Interrupted("the death was over before a frame showed it")
    kill = p.line("mod_effect", m, lambda l: stats(l).get("id") == "kill" and stats(l).get("target") == me, 10)
    return dead, kill, m


def check_death_overlay(p, out):
    """Shot dead, the player watches its own body: the death label, the
    killer's line and a respawn countdown that counts, no "UNASSIGNED"
    (its shape as the Team screen showed it on joining)."""
    if p.unassigned_label is None:
        return False, "no picture of the \"UNASSIGNED\" label from the Team screen to compare with"
    dead, kill, m = own_death(p)
    shots = []  # (amber, white in the killer's line, countdown's white pixels, the label's grey, picture)
    for _ in range(40):
        picture = grab()
        last = p.lines.last(lambda l: l.startswith("frame_stats "))
        if last is not None and Frame(last).health > 0:
            break
        countdown = frozenset((x, y) for y in range(COUNTDOWN_BOX[1], COUNTDOWN_BOX[3], 2)
                              for x in range(COUNTDOWN_BOX[0], COUNTDOWN_BOX[2], 2)
                              if min(picture.pixel(x, y)) >= 228)
        shots.append((count(picture, DEATH_LABEL_BOX, is_amber), white_text(picture, DEATH_LINE_BOX), countdown,
                      label_drawn(picture, UNASSIGNED_BOX, p.unassigned_label, is_hud_grey), picture))
    if not shots:
        raise Interrupted("respawned before a picture of the death")
    drawn = [s for s in shots if s[0] >= 100 and s[1] >= 100 and len(s[2]) >= 20]
    if not drawn and len(shots) < 3:
        # A loaded machine may present one or two frames in the two seconds
        # of a death, and a picture may be taken before the first of them:
        # the next death is looked at instead of failing on the machine's speed.
        raise Interrupted(f"only {len(shots)} pictures of the death, none of a frame presenting it")
    best = max(shots, key=lambda s: (s[0] >= 100) + (s[1] >= 100) + (len(s[2]) >= 20))
    save(best[4], out, "death" + p.a.suffix)
    counts = len({s[2] for s in drawn})
    grey = max(s[3] for s in shots)
    text = kill and kill.split(" text=", 1)[1]
    figure = (f"{text!r}; of {len(shots)} pictures of the death {len(drawn)} show the overlay "
              f"(most: {max(s[0] for s in shots)} amber pixels of the label, {max(s[1] for s in shots)} white of "
              f"the killer's line, {max(len(s[2]) for s in shots)} of the countdown), {counts} different countdowns; "
              f"\"UNASSIGNED\" drawn {grey:.2f} (its shape's share of grey pixels less the rest of its line's)")
    # The countdown shows tenths: pictures of three or more frames of it
    # span a change. A loaded machine may present only one or two frames
    # in the two seconds of a death, which then show it drawn but cannot
    # show it count.
    counting = counts >= 2 or len(drawn) < 3
    return kill is not None and "Bot" in text and bool(drawn) and counting and grey < 0.3, figure


def check_cursor_after_respawn(p, out):
    """After a death and the respawn, the cursor is still the game's: the
    mouse turns the view without a click first."""
    dead, kill, m = own_death(p)
    spawned = p.frame(p.mark(), lambda g: g.health > 0 and g.life != dead.life, 60)
    released = [l for l in p.lines.lines[m:] if l and l.startswith("cursor captured=false")]
    # The view after the respawn: the motion applies from the next input.
    before = p.frame(p.mark())
    xdotool("mousemove_relative", "--", "200", "0")
    p.frame(p.mark())
    after = p.frame(p.mark())
    turned = wrap_angle(after.yaw - before.yaw)
    picture = grab()
    save(picture, out, "respawned_turn" + p.a.suffix)
    p.life = spawned.life
    return not released and abs(turned) >= 0.1, \
        f"died (life {dead.life}), respawned (life {spawned.life}); {len(released)} lines releasing the cursor " \
        f"meanwhile; 200 mouse units turned the view {turned:.3f} rad without a click"


def is_fire(c):
    """The burst's ball of fire, (255, 196, 60) lit or shaded: red leading,
    green at least half of it, little blue."""
    return c[0] >= 150 and c[1] >= 0.5 * c[0] and c[0] - c[2] >= 90


GRENADE = 5


def check_burst(p, out):
    """Throws the player's own grenade ahead: the server declares its burst
    at the fuse's end, and the ball of fire and the earth thrown up show
    where it went off."""
    started = p.mark()
    f = p.alive()
    if f.tool != GRENADE:
        f = p.select("4", GRENADE)
    if f.ammo[GRENADE] == 0:
        raise Interrupted("no grenade left")
    # Down at the open ground ahead: the fastest throw lands some cells
    # away, out of the thrower's blast and in the lower middle of the view
    # (thrown level it lands far out beyond the view's middle).
    p.look(0.0, -0.35)
    m = p.mark()
    # The effects a loaded machine sheds are shed by the client's own
    # frame-time controller, as it should: in a busy run the run's own load
    # pauses while the burst plays, so that it is drawn.
    if p.spinners is not None:
        p.spinners.pause()
    try:
        if p.spinners is not None and effects_shed(p):
            # Shed under the load: five fast seconds give the effects back.
            p.line("render_stats", p.mark(), lambda l: float(stats(l).get("quality", "1")) > 0.5, 30)
        return throw_and_see_burst(p, out, f, started, m)
    finally:
        if p.spinners is not None:
            p.spinners.resume()


# Pixels about a grenade's resting place in the first frames after its
# burst that nothing within SHIFT_PIXELS of the same place shows once it is
# over: the burst's flash and its particles. The same view with nothing
# drawn gives 19 to 68 (rain); a view moved 3 pixels by the throw, 4,262
# counted pixel by pixel, gives 21; a burst about 4,400.
BURST_PIXELS = 1000
# How far the view may have moved between a picture and the one it is
# compared with (the throw's kick, a bot's push) without its edges counting
# as something new.
SHIFT_PIXELS = 5


def new_content(picture, reference, box, left_out=None):
    """Pixels of picture inside box = (x0, y0, x1, y1) that no pixel of
    reference within SHIFT_PIXELS matches (each channel's difference summed
    at most 60): what appeared, not edges the view moved. Pixels from
    left_out = (x, y) rightwards and downwards are not looked at."""
    def alike(a, b):
        return abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]) <= 60

    n = 0
    for y in range(box[1], box[3]):
        for x in range(box[0], box[2]):
            if left_out is not None and left_out[0] <= x and left_out[1] <= y:
                continue
            c = picture.pixel(x, y)
            if alike(c, reference.pixel(x, y)):
                continue
            if not any(alike(c, reference.pixel(u, v))
                       for v in range(max(0, y - SHIFT_PIXELS), min(reference.height, y + SHIFT_PIXELS + 1))
                       for u in range(max(0, x - SHIFT_PIXELS), min(reference.width, x + SHIFT_PIXELS + 1))):
                n += 1
    return n


def project(f, point):
    """Where a point shows in the window from the frame's eye and view, or
    None behind the eye."""
    eye = parse_position(f.line.split(" eye=", 1)[1])
    if eye is None or point is None:
        return None
    d = [point[i] - eye[i] for i in range(3)]
    sy, cy, sp, cp = math.sin(f.yaw), math.cos(f.yaw), math.sin(f.pitch), math.cos(f.pitch)
    ahead = d[0] * sy * cp + d[1] * sp + d[2] * cy * cp
    if ahead <= 0.1:
        return None
    right = d[0] * cy - d[2] * sy
    up = -d[0] * sy * sp + d[1] * cp - d[2] * cy * sp
    focal = (HEIGHT / 2) / math.tan(math.radians(75.0) / 2)
    return WIDTH / 2 + focal * right / ahead, HEIGHT / 2 - focal * up / ahead


# The particles of the local match's burst at the full effects density: 24
# of fire and 20 of earth.
BURST_PARTICLES = 44
# The fewest of its own particles a burst seen must have emitted: a quarter
# of it, what an effects density thinned under load still throws. Pixels
# beside fewer are a view moved by the throw or a bot walking by.
BURST_SEEN_PARTICLES = BURST_PARTICLES // 4


def burst_emission(line):
    """The burst's own figures from its event_particles line, (emitted,
    dropped, allowed, time_us): the particles its bursts spawned and those
    the effects budget refused, the particles the frames' offered time paid
    for and the tick's spawn time left (us) as it went off. None without
    the line or any of its figures: a missing figure is no excuse."""
    if line is None:
        return None
    v = stats(line)
    try:
        return tuple(int(v[k]) for k in ("emitted", "dropped", "allowed", "time_us"))
    except (KeyError, ValueError):
        return None


def burst_verdict(fire, own, shed, loaded):
    """(passed, excused) of one burst: `fire` the new pixels about where it
    went off in each picture after it (new_content), `own` the burst's own
    figures (burst_emission; None when its line or a figure is missing),
    `shed` whether the client reported its effects shed as it went off,
    `loaded` whether the run is under load (its own or other work's,
    run_under_load). A burst is seen where the pictures show it and the
    burst itself emitted at least BURST_SEEN_PARTICLES: pixels alone may be
    a view moved or a bot walking by, and particles of the bots' debris are
    not the burst's. A burst that shows nothing is excused (and thrown
    again) only where it emitted fewer than BURST_SEEN_PARTICLES of its own
    (one that threw that many and shows nothing was not drawn), its own
    figures say the effects budget dropped it (burst_shed_by_client), and
    either the client shed its effects or, in a run under load, the budget
    had no time for it (budget_without_time): on a quiet machine a budget
    without time for a burst is the fault, and a device with time draws its
    burst, quiet or loaded."""
    if own is not None and max(fire, default=0) >= BURST_PIXELS and own[0] >= BURST_SEEN_PARTICLES:
        return True, False
    if own is None or own[0] >= BURST_SEEN_PARTICLES:
        return False, False
    return False, burst_shed_by_client(own, shed) and budget_without_time(own) and (shed or loaded)


def burst_shed_by_client(own, shed):
    """Whether the burst's own figures say the client did not throw it: its
    effects budget refused more than half of the burst (`dropped` counts
    only the particles the budget refused, not older particles a full list
    gave up for the burst's), or its effects were shed (render scale at its
    floor, density 0) and it emitted none, or it emitted none of the
    particles it asked for and dropped them all (a cold start's first burst
    spawns only the probe that times a particle's step, and a thinned
    density asks for fewer than half of the burst). Such a burst is thrown
    again in any run (the budget follows the frame time, which other work on
    the machine takes for a moment); whether it may pass unseen is
    burst_verdict's."""
    if own is None:
        return False
    emitted, dropped = own[0], own[1]
    return dropped * 2 > BURST_PARTICLES or (emitted == 0 and (shed or dropped > 0))


def budget_without_time(own):
    """Whether the effects budget that emits bursts had no time for this
    one, by the burst's own figures: the frames' offered time paid for fewer
    particles than the burst has, or the tick's spawn time was gone as it
    went off."""
    if own is None:
        return False
    allowed, time_us = own[2], own[3]
    return allowed < BURST_PARTICLES or time_us == 0


def throw_and_see_burst(p, out, f, started, m):
    """Throws the held grenades one by one until a picture shows a burst. A
    burst the client's own figures say it dropped whose flash fell between
    pictures is thrown again; when every one was, the run passes only where
    the client shed its effects for each, or, under load, the burst's budget
    had no time for each (a machine too busy for its effects), and otherwise
    must have drawn one of them."""
    shed_by_client = []
    all_excused = True
    for _ in range(f.ammo[GRENADE]):
        ok, figure, why, excused = throw_one_grenade(p, out)
        if why is None:
            return ok, figure
        shed_by_client.append(why)
        all_excused = all_excused and excused
    if all_excused:
        return True, f"{figure}; every burst was thinned or shed by the client's effects budget, which had no time " \
                     f"for it ({shed_by_client}), as on a loaded machine or a device without time for effects it may"
    return False, f"{figure}; every burst was thinned or shed by the client's effects budget ({shed_by_client}), " \
                  f"not every time for want of time in a run under load: a device with time draws its burst, and " \
                  f"a quiet machine's budget pays for one"


def own_particles(lines, at):
    """The event_particles line of the burst whose mod_effect line is at
    index at: written after it, before the next event's."""
    with lines.cond:
        for l in lines.lines[at + 1:]:
            if l is None or l.startswith("mod_effect "):
                return None
            if l.startswith("event_particles ") and stats(l).get("id") == "burst":
                return l
    return None


def throw_one_grenade(p, out):
    """(passed, figure, why the client shed a burst that showed nothing or
    None, whether this run excuses that)."""
    # The throw waits for frames with time for a whole burst, where the
    # device gives them: the effects budget paying for all its particles
    # (particle_stats admitted), which follows the time frames offer and
    # comes and goes with the machine's other work. A safety net, not a pass
    # condition: a device that never has the time throws anyway, and the
    # burst's own figures then say so.
    m = p.mark()
    ready = p.line("particle_stats", m, lambda l: int(stats(l).get("admitted", "0")) >= BURST_PARTICLES, 15)
    waited = f"the throw {'waited for' if ready else 'waited in vain for'} the effects budget to pay for a whole " \
             f"burst{' (' + str(round(15 * p.scale)) + ' s)' if not ready else ''}"
    f = p.frame()
    m = p.mark()
    # Held past its charge (half a second of inputs) it goes at its
    # fastest; a click would drop it at the thrower's feet.
    xdotool("mousedown", "1")
    held = time.monotonic()
    try:
        for _ in range(3):
            p.frame(p.mark())
        time.sleep(max(0.0, 1.0 - (time.monotonic() - held)))
    finally:
        xdotool("mouseup", "1")
    thrown = p.frame(m, lambda g: g.ammo[GRENADE] < f.ammo[GRENADE], 20)
    burst, at = p.line_at("mod_effect", m, lambda l: stats(l).get("id") == "burst", 30)
    if burst is None:
        return False, f"{thrown.ammo[GRENADE]} grenades left; no burst declared", None, False
    # The pictures from the first frame presented after the burst (its
    # line follows the presentation), when the grenade is gone and its
    # particles fly.
    p.line("renderer_trace", at, deadline=5)
    shots = [grab() for _ in range(4)]
    p.line("particle_stats", p.mark(), lambda l: stats(l).get("live") == "0", 10)
    clear = grab()
    save(clear, out, "burst_over" + p.a.suffix)
    # The burst's own particles, written with it: not the bots' debris nor
    # anything else the effects threw in the same seconds.
    own_line = own_particles(p.lines, at)
    own = burst_emission(own_line)
    # The flash, the kick and the ball of fire and earth thrown up, about
    # where the grenade rested as the client last reported it: pixels
    # changed against the same view once the particles are gone (lit,
    # shaded and fogged, their colour varies), the held grenade (which
    # sways) left out.
    rested = p.lines.last(lambda l: l.startswith("projectile_stats ") and "weapon=WeaponId(5)" in l)
    where = project(p.frame(), parse_position(rested.split(" position=", 1)[1])) if rested else None
    cx, cy = where if where else (WIDTH // 2, HEIGHT // 2)
    view = (max(0, int(cx) - 160), max(0, int(cy) - 200), min(WIDTH, int(cx) + 160), min(HEIGHT - 80, int(cy) + 120))

    def new_particles(s):
        return new_content(s, clear, view, MUZZLE_BOX)

    fire = [new_particles(s) for s in shots]
    i = max(range(len(shots)), key=lambda k: fire[k])
    save(shots[i], out, "burst" + p.a.suffix)
    # The client's report in the second it went off, not after its
    # particles have gone.
    shed = effects_shed(p, at)
    ok, excused = burst_verdict(fire, own, shed, run_under_load(p))
    if own is None:
        figures = f"no figures of its own particles ({own_line or 'no event_particles line'}): no excuse"
    else:
        figures = f"its own bursts emitted {own[0]} particles and dropped {own[1]} (the burst has " \
                  f"{BURST_PARTICLES}; seen only with {BURST_SEEN_PARTICLES} of its own emitted), the effects budget " \
                  f"paying for {own[2]} particles with {own[3]} us of the tick's spawn time left" \
                  f"{': no time for it' if not ok and budget_without_time(own) else ''}"
    figure = f"{burst.split(' ', 1)[1]}; {fire} new pixels (none alike within {SHIFT_PIXELS} once it is over) " \
             f"about where it rested {where and tuple(round(v) for v in where)} in the pictures after it (at least " \
             f"{BURST_PIXELS}); {figures}; {waited}; effects {'shed' if shed else 'not shed'} as it went off, " \
             f"render scale {render_scale(p)}; {machine_load()}"
    if ok or not burst_shed_by_client(own, shed):
        return ok, figure, None, False
    # Thinned or shed by the effects budget, and the flash missed between
    # pictures: another throw.
    return False, figure, f"{own[1]} dropped" if own[1] > 0 else "shed", excused


def text_rows(picture, x0, x1):
    """Lines of light text in the column x0..x1 of the scoreboard, as
    (top, width): runs of pixel rows holding such text, at least 10 tall,
    split where four rows hold none."""
    def light(c):
        return min(c) >= 120 and max(c) - min(c) < 60

    rows, run, gap = [], None, 0
    for y in range(HEIGHT):
        xs = [x for x in range(x0, x1) if light(picture.pixel(x, y))]
        if xs:
            run = [y, y, min(xs), max(xs)] if run is None else [run[0], y, min(run[2], min(xs)), max(run[3], max(xs))]
            gap = 0
        elif run is not None:
            gap += 1
            if gap >= 4:
                if run[1] - run[0] >= 10:
                    rows.append((run[0], run[3] - run[2] + 1))
                run = None
    return rows


def check_kills_column(p, out):
    """Tab: the scoreboard's KILLS and DEATHS columns, a number in each
    for every player, under a header wider than one."""
    f = p.alive()
    m = p.mark()
    xdotool("keydown", "Tab")
    try:
        shown = p.line("scoreboard_stats", m, lambda l: True, 20)
        p.frame(p.mark())
        picture = grab()
    finally:
        xdotool("keyup", "Tab")
    save(picture, out, "scoreboard_kills" + p.a.suffix)
    if shown is None:
        return False, "no scoreboard drawn"
    n = int(stats(shown)["players"])
    cr = WIDTH - 8 * SCALE - 12 * SCALE
    kills = text_rows(picture, cr - 200 * SCALE, cr - 136 * SCALE)
    deaths = text_rows(picture, cr - 128 * SCALE, cr - 64 * SCALE)
    # A header reads "KILLS" (five glyphs), a number one or two.
    glyph = 8 * SCALE
    # The table begins at the first column header; above it the panel's
    # title lines ("4 CONNECTED") reach into the columns.
    kills, deaths = ([r for r in col if r[0] >= next((q[0] for q in col if q[1] >= 4 * glyph), HEIGHT)]
                     for col in (kills, deaths))
    headers = [len([r for r in col if r[1] >= 4 * glyph]) for col in (kills, deaths)]
    numbers = [len([r for r in col if r[1] < 3 * glyph]) for col in (kills, deaths)]
    return min(headers) >= 1 and min(numbers) >= n, \
        f"{n} players; the kills column: {headers[0]} headers, {numbers[0]} numbers; the deaths column: " \
        f"{headers[1]} headers, {numbers[1]} numbers (the player: kills={f.kills} deaths={stats(f.line)['deaths']})"


# The air meter: the left column's line above the health's.
AIR_BOX = (0, HEIGHT - 90, 400, HEIGHT - 40)


def check_air(p, out):
    """Under water the air runs down and the HUD shows the air meter."""
    f = p.alive()
    target = ((HARBOUR[0] + HARBOUR[2]) / 2, (HARBOUR[1] + HARBOUR[3]) / 2 - 4)
    x = min(max(f.position[0], HARBOUR[0] + 4), HARBOUR[2] - 4)
    p.walk_to(x, target[1], 2.0)
    p.look(0.0, -0.6, 0.1)
    m = p.mark()
    xdotool("keydown", "w")
    xdotool("keydown", "Control_L")
    try:
        under = p.line("water_stats", m, lambda l: "submerged=true" in l, 40)
        xdotool("keyup", "w")
        # A second and more of air spent under water, the eye still under.
        spent = p.line("water_stats", m, lambda l: "submerged=true" in l and float(stats(l)["air"]) < 0.93, 30)
        p.frame(p.mark())
        picture = grab()
    finally:
        xdotool("keyup", "w")
        xdotool("keyup", "Control_L")
    save(picture, out, "air" + p.a.suffix)
    grey = count(picture, AIR_BOX, lambda c: is_hud_grey(c) or is_amber(c))
    return under is not None and spent is not None and grey >= 60, \
        f"{spent and spent.split(' ', 1)[1]}; {grey} pixels of the air meter's text"


def check_switch_team(p, out):
    """Esc > Switch team > the other team: the player stays on its own
    team while alive and, at its next spawn, is on the other team at that
    team's spawn."""
    f = p.alive()
    old = f.team
    other = 1 - old
    m = p.mark()
    press("Escape")
    if p.line("ui_stats", m, lambda l: "screen=Menu" in l, 20) is None:
        raise Interrupted("no menu")
    press("Home")
    press("Down")  # "Switch team", below "Resume"
    m = p.mark()
    press("Return")
    if p.line("ui_stats", m, lambda l: "screen=Team" in l, 20) is None:
        return False, "Switch team did not open the Team screen"
    for _ in range(4):
        row = p.line("ui_stats", p.mark(), lambda l: "screen=Team" in l, 20)
        if row is None or f"selected={other} " in row:
            break
        press("Down" if int(stats(row)["selected"]) < other else "Up")
    m = p.mark()
    press("Return")
    # The client may ask for a weapon for the new team; choosing it is the
    # next spawn. Otherwise the next spawn is the respawn after a death.
    screen = p.line("ui_stats", m, lambda l: "screen=Weapon" in l or "screen=Game" in l, 20)
    pending = p.frame(m)
    kept = pending.team == old
    if screen is not None and "screen=Weapon" in screen:
        press("Return")
    p.life = None
    spawned = p.frame(m, lambda g: g.team == other and g.health > 0, 240)
    home = BLUE_SPAWN if other == 1 else RED_SPAWN
    d = math.hypot(spawned.position[0] - home[0], spawned.position[2] - home[1])
    p.frame(p.mark())
    picture = grab()
    save(picture, out, "switched_team" + p.a.suffix)
    return kept and d <= 2.0, \
        f"team {pending.team} until the spawn ({'kept' if kept else 'changed at once'}), then team {spawned.team} " \
        f"at {tuple(round(v, 1) for v in spawned.position)}, {d:.1f} cells from its spawn {home} " \
        f"({screen and stats(screen).get('screen')} after the choice)"


# Every check by name: what it proves, how it is played (player, picture
# folder, server port), how often the match may interrupt it, and what the
# server's own players are told meanwhile (a line on its standard input):
# those that need a quiet moment (a block dug, a swim) are played with them
# holding fire, still walking; the shot at a bot with them standing still
# at their spawns, since at three frames a second the sight cannot follow
# one that walks.
CHECKS = {
    "damage": ("being shot draws the damage indicator", lambda p, out, port: check_damage_indicator(p, out), 4, "open fire"),
    "chat": ("a chat line sent shows in the feed", lambda p, out, port: check_chat(p, out), 4, "hold fire"),
    "scoreboard": ("Tab shows the player and the bots with pings", lambda p, out, port: check_scoreboard(p, out), 4,
                   "hold fire"),
    "full_map": ("M shows the full map", lambda p, out, port: check_full_map(p, out), 4, "hold fire"),
    "minimap": ("N shows the minimap", lambda p, out, port: check_minimap(p, out), 4, "hold fire"),
    "rain": ("rain is drawn", lambda p, out, port: check_rain(p, out), 4, "hold fire"),
    "dig": ("a dug block disappears", lambda p, out, port: check_dig(p, out), 4, "hold fire"),
    "build": ("a placed block has the palette's colour", lambda p, out, port: check_build(p, out), 4, "hold fire"),
    "smoke": ("a thrown smoke grenade makes smoke on screen", lambda p, out, port: check_smoke(p, out), 4, "hold fire"),
    "shot": ("a shot at a bot gives a hit mark and the bot's damage",
             lambda p, out, port: check_shot_at_bot(p, out), 4, "stand still"),
    "kill": ("a kill prints the killer's line", lambda p, out, port: check_kill_line(p, out), 4, "open fire"),
    "swim": ("swimming shows the view from inside water", lambda p, out, port: check_swim(p, out), 4, "hold fire"),
    "death": ("shot dead, the death overlay names the killer and counts the respawn down",
              lambda p, out, port: check_death_overlay(p, out), 4, "open fire"),
    "cursor": ("after a respawn the mouse turns the view without a click",
               lambda p, out, port: check_cursor_after_respawn(p, out), 4, "open fire"),
    "kills_column": ("the scoreboard has kills and deaths columns", lambda p, out, port: check_kills_column(p, out), 4,
                     "hold fire"),
    "burst": ("a grenade's burst shows where it went off", lambda p, out, port: check_burst(p, out), 4, "hold fire"),
    "air": ("under water the air meter shows", lambda p, out, port: check_air(p, out), 4, "hold fire"),
    "switch_team": ("Switch team: the other team from the next spawn, at its spawn",
                    lambda p, out, port: check_switch_team(p, out), 2, "open fire"),
    "rejoin": ("leaving from the menu and joining again opens the Team screen",
               lambda p, out, port: leave_and_join_again(p, out, port), 1, "hold fire"),
}
# The checks a run plays unless told otherwise.
DEFAULT_CHECKS = ["damage", "death", "cursor", "chat", "scoreboard", "kills_column", "full_map", "minimap", "rain",
                  "dig", "build", "burst", "smoke", "shot", "kill", "swim", "air", "switch_team", "rejoin"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("serve")
    parser.add_argument("tovek")
    parser.add_argument("out_dir")
    parser.add_argument("--busy", action="store_true")
    parser.add_argument("--time-limit", type=float, default=0,
                        help="seconds after which the run ends with its checks' figures (0: none)")
    parser.add_argument("--fps", type=int, default=0,
                        help="the client's frame-rate cap (0: 3 in a busy run, 5 in a quiet one)")
    parser.add_argument("--checks", default=",".join(DEFAULT_CHECKS),
                        help="the checks to play, by name, in order ('all' for every one)")
    a = parser.parse_args()
    a.checks = list(CHECKS) if a.checks == "all" else [c for c in a.checks.split(",") if c]
    unknown = [c for c in a.checks if c not in CHECKS]
    if unknown:
        parser.error(f"unknown checks: {', '.join(unknown)}; known: {', '.join(CHECKS)}")
    os.makedirs(a.out_dir, exist_ok=True)
    a.suffix = "_busy" if a.busy else ""
    set_time_limit(a.time_limit)
    scale = safety_scale(a.busy)
    # A safety net for a client that never draws the world, never what the
    # check waits for: the world appears once its chunks are meshed, which
    # load only delays.
    world_net = 120 * scale
    f = Failures()

    OTHERS[0] = OthersLoad()
    busy = Spinners(a.busy)
    work = tempfile.mkdtemp(prefix="players_eye")
    # Three of the server's own players: two on the player's team, who draw
    # the enemy's fire, and one enemy. A key refresh every minute: the
    # checks play across several.
    server = subprocess.Popen([a.serve, "1200", "--bots", "3", "--rekey-every", "60"], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    # Until the checks begin, its players hold their fire: the first picture
    # of the match is of a player alive in it, not of one shot on arrival.
    server.stdin.write(b"hold fire\n")
    server.stdin.flush()
    client = None
    try:
        reference = before_joining(a, work, f)
        port = None
        for raw in server.stdout:
            m = re.match(rb"port (\d+)", raw)
            if m:
                port = int(m.group(1))
                break
        if not f.check(port is not None, "the loopback server started"):
            return 1

        # --trace-frames: a line for every frame presented, which the rain
        # check reads the rain drawn from.
        client = Client(a.tovek, work, "client",
                        ["--connect", f"127.0.0.1:{port}", "--name", NAME, "--run-for", "1200",
                         "--fps", str(a.fps or (3 if a.busy else 5)), "--trace-frames"])
        lines = client.lines
        playing, playing_line = lines.wait_for(lambda l: l.startswith("playing session="), 120 * scale)
        at = playing_line
        if not f.check(playing is not None, "the join reaches Playing"):
            return 1
        playing_at = time.monotonic()
        focus_window()

        # The world: chunks meshed and drawn after Playing, however long
        # the machine's load makes that.
        drawn, at = lines.wait_for(
            lambda l: l.startswith("render_stats") and int(stats(l).get("drawn", "0")) > 0
            and int(stats(l).get("triangles", "0")) > 0, world_net, at)
        took = time.monotonic() - playing_at
        if drawn is not None:
            f.check(True, f"chunks drawn {took:.1f} s after Playing: {drawn[:160]}")
        else:
            pending = lines.last(lambda l: l.startswith("render_stats"))
            f.check(False, f"no chunks drawn {took:.1f} s after Playing (a safety net of {world_net:.0f} s for a "
                           f"client that never draws the world); last: {pending and pending[:200]}")
        # The view may be ready before the once-a-second line that shows
        # the chunks drawn.
        ready, ready_line = lines.wait_for(lambda l: l.startswith("session_view_ready"), world_net, playing_line)
        f.check(ready is not None, "the session's first view is presented")
        at = max(at, ready_line)

        # A new player: the first-run hint, closed with Escape; then the
        # Team screen the match asks for on joining.
        hint, at = wait_second_line(lines, "help_stats", at)
        if hint is not None and "introduction=true" in hint:
            press("Escape")
            hint, at = wait_second_line(lines, "help_stats", at, lambda l: "introduction=false" in l)
            f.check(hint is not None, "Escape closes the first-run hint")
        team, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Team" in l)
        f.check(team is not None, "the Team screen opens on joining")
        team_picture = grab_screen()
        save(team_picture, a.out_dir, "team" + a.suffix)
        # A player without a team is labelled "UNASSIGNED" under the Team
        # screen: its shape, to tell it later from scenery of its colour.
        unassigned_label = label_mask(team_picture, UNASSIGNED_BOX)

        # Escape on the Team screen of a player without a team: the menu.
        press("Escape")
        menu, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Menu" in l)
        f.check(menu is not None, "Escape opens the menu")
        wait_second_line(lines, "frame_stats", at)
        menu_picture = grab_screen()
        save(menu_picture, a.out_dir, "menu_after_joining" + a.suffix)
        text = menu_text_pixels(menu_picture)
        if reference is not None:
            f.check(text * 2 >= reference,
                    f"the menu's text after joining is drawn in full: {text} light pixels, "
                    f"the Home menu before joining {reference}")

        # Back to the Team screen, the first team (red) and the second
        # weapon (the automatic one) chosen with the keyboard, and the
        # player spawns.
        press("Escape")
        press("comma")
        team, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Team" in l)
        f.check(team is not None, "the team key opens the Team screen")
        press("Return")
        weapon, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Weapon" in l)
        f.check(weapon is not None, "a team accepted, the Weapon screen follows")
        for _ in range(3):
            press("Down")
            row, at = wait_second_line(lines, "ui_stats", at + 1, lambda l: "screen=Weapon" in l)
            if row is None or "selected=1 " in row:
                break
        press("Return")
        spawned, at = wait_second_line(lines, "frame_stats", at,
                                       lambda l: "status=Playing" in l and "health=0 " not in l)
        f.check(spawned is not None, "the player spawns")
        game, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Game" in l)
        f.check(game is not None, "a weapon accepted, the game screen shows")

        # The match as a newcomer first sees it: open ground ahead, sky
        # above, the HUD below.
        wait_second_line(lines, "frame_stats", at + 1)
        world = grab_screen()
        save(world, a.out_dir, "match" + a.suffix)
        sky, ground, colours = sky_and_ground(world)
        f.check(sky > 0.5 and ground > 0.5,
                f"sky above and ground below: sky {sky:.2f} of the top, ground {ground:.2f} of the bottom, "
                f"{colours} colours below")
        hud = light_pixels(world, (0, world.height * 3 // 4, world.width, world.height))
        f.check(hud >= 200, f"the HUD's health and ammunition text is drawn: {hud} light pixels in its band")

        p = Player(client, a)
        p.spinners = busy if a.busy else None
        p.unassigned_label = unassigned_label
        out = a.out_dir
        for name in a.checks:
            text, check, tries, bots = CHECKS[name]
            server.stdin.write(bots.encode() + b"\n")
            server.stdin.flush()
            attempts(f, text, lambda: check(p, out, port), tries)
        return finish(f)
    finally:
        busy.stop()
        OTHERS[0].stop()
        if client:
            client.stop()
        server.kill()
        for name in ("client.err", "front_end.err"):
            if os.path.exists(os.path.join(work, name)):
                shutil.copy(os.path.join(work, name), os.path.join(a.out_dir, f"players_eye_{a.suffix}{name}"))
        shutil.rmtree(work, ignore_errors=True)


def finish(f):
    if f.items:
        print(f"{len(f.items)} player's-eye checks failed")
        return 1
    print("player's-eye checks passed")
    return 0


if __name__ == "__main__":
    # A stopped run still stops its server and client.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sys.exit(main())
