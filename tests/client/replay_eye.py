#!/usr/bin/env python3
"""A replay keeps its speed with every core busy: the real client records
a minute of the local match through its menus (Replays, "Record next join",
a direct join, "Stop recording", the save screen), leaves, opens the saved
replay and plays it at 1x and then at 2x, going back ten seconds when the
speed is chosen (the seek must keep it), while one CPU-bound process per
core spins beside it.

The check reads the client's once-a-second `replay_stats` lines: over a
window of about 15 s the replay's position must advance by the wall time
between the lines times the chosen speed, within 10 %, and the session's
ticks must follow the position. A replay that the device cannot keep up
with plays less and says how much it gave up (its behind_ms rising): what
it played plus what it gave up must then come within 10 % of the wall
time times the speed, so a rise of a millisecond never excuses a replay
that plays a fifth too slowly; and it must still play at least half of
what was asked, with its ticks, so a replay stuck for good (all of it
given up) never reads as a slow device.

Usage (on a display of 1280 x 720 at 24 bits, as CTest runs it):
    scripts/virtual-display --screen 1280x720x24 python3 replay_eye.py SERVE TOVEK OUTDIR [--quiet] [--time-limit SECONDS]

--quiet leaves the cores idle. Every wait ends at the client's line it
waits for; its deadline is only a safety net for a hung client, stretched
on a loaded or small machine, and --time-limit ends the run with its
figures before the test runner's timeout would. Exits 0 when every check
passes."""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import players_eye  # noqa: E402
from players_eye import Client, Failures, focus_window, press, save, stats, wait_second_line, xdotool  # noqa: E402
from players_eye import out_of_time, safety_scale, set_time_limit  # noqa: E402
from screen_picture import grab_screen  # noqa: E402

# Seconds of the match recorded, and of each measured window of playback.
RECORD_SECONDS = 60
WINDOW_SECONDS = 15
# The safety net of one wait for a hung client, never what a check waits
# for; main() stretches it as the other scripts stretch theirs, since every
# core is busy and the client may draw 3 frames a second.
DEADLINE = 180
# How far a window's figures may miss the replay time its speed asks for.
SPEED_TOLERANCE = 0.1
# The share of the asked replay time a device that cannot keep up must
# still play for its shortfall to be excused: a replay that plays less is
# stuck, whatever it says it gave up.
PLAYED_FLOOR = 0.5
# One simulation tick of the recording, in seconds.
TICK_SECONDS = 1 / 60
# The recording time its ticks must cover of the position's advance: the
# recorded session may have dropped time on a slow device (fewer ticks in a
# recorded second), never half of it.
TICK_SHARE = 0.5


class TimedLines(players_eye.Lines):
    """A client's standard error with the moment each line arrived
    (monotonic seconds): the wall time between two once-a-second lines."""

    def __init__(self, stream, copy_path):
        self.times = []
        super().__init__(stream, copy_path)

    def _read(self, stream):
        for raw in stream:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self.copy.write(line + "\n")
            self.copy.flush()
            with self.cond:
                self.times.append(time.monotonic())
                self.lines.append(line)
                self.cond.notify_all()
        with self.cond:
            self.times.append(time.monotonic())
            self.lines.append(None)
            self.cond.notify_all()


# The client's lines, timed as they arrive.
players_eye.Lines = TimedLines


def ui_numbers(line):
    return {k: int(v) for k, v in re.findall(r"\b(selected|entries)=(\d+)", line)}


def move_to(lines, at, screen, row):
    """Presses Down (or Up) until the menu on `screen` shows row `row`
    selected; the index of the line that shows it, or None."""
    line, at = wait_second_line(lines, "ui_stats", at, lambda l: f"screen={screen} " in l, DEADLINE)
    for _ in range(40):
        if line is None:
            return None
        selected = ui_numbers(line)["selected"]
        if selected == row:
            return at
        press("Down" if selected < row else "Up")
        line, at = wait_second_line(lines, "ui_stats", at + 1, lambda l: f"screen={screen} " in l, DEADLINE)
    return None


def entries_of(lines, at, screen):
    line, at = wait_second_line(lines, "ui_stats", at, lambda l: f"screen={screen} " in l, DEADLINE)
    return (None, at) if line is None else (ui_numbers(line)["entries"], at)


def escape_to(lines, at, screen):
    """Escape, one screen at a time, until the interface shows `screen`; the
    index of the line that shows it, or None."""
    line, at = wait_second_line(lines, "ui_stats", at + 1, deadline=DEADLINE)
    for _ in range(4):
        if line is None:
            return None
        if f"screen={screen} " in line:
            return at
        was = line.split()[1]
        press("Escape")
        line, at = wait_second_line(lines, "ui_stats", at + 1, lambda l: l.split()[1] != was, DEADLINE)
    return None


def home_entry(lines, at, row):
    """On the front end's Home page, the entry `row` activated with the
    keyboard (Home shows the focus on the first entry)."""
    press("Home")
    press("Home")
    for _ in range(row):
        press("Down")
    line, at = wait_second_line(lines, "browser_stats", at + 1, lambda l: "page=Home " in l, DEADLINE)
    press("Return")
    return line, at


# The speeds as replay_stats names them.
SPEED_NAMES = {"1x": "Normal", "2x": "Double"}


def speed_verdict(factor, moved, wall, behind, ticks=None):
    """(passed, figure) of one measured window: `moved` seconds of the
    recording played in `wall` seconds at the speed `factor`, of which the
    client says it gave up `behind` seconds (None when it does not say),
    while its session ran `ticks` ticks (None when not known). What was
    played must come within SPEED_TOLERANCE of factor × wall, with the
    ticks following the position. A device that cannot keep up plays less,
    and then what it played plus what it gave up must come within it, not
    merely any rise of behind; and it must still have played: at least
    PLAYED_FLOOR of what was asked, with ticks that covered it. A replay
    stuck for good gives up all it is asked and plays nothing, and must
    not read as a slow device."""
    if wall <= 0:
        return False, f"no wall time between the window's first and last lines ({wall:.2f} s)"
    asked = factor * wall
    played = f"{moved:.2f} s played in {wall:.2f} s wall ({moved / wall:.3f}x), {asked:.2f} s asked for"
    if ticks is not None:
        played += f", {ticks} ticks ({ticks * TICK_SECONDS:.2f} s of recording)"
    ticks_follow = ticks is not None and ticks * TICK_SECONDS >= TICK_SHARE * moved
    if abs(moved - asked) <= SPEED_TOLERANCE * asked:
        if ticks is not None and not ticks_follow:
            return False, f"moves its position at {factor:g}x but its ticks do not follow: {played}, fewer " \
                          f"than {TICK_SHARE:.0%} of the position's advance"
        return True, f"plays at {factor:g}x within {SPEED_TOLERANCE:.0%}: {played}"
    if behind is None:
        return False, f"does not play at {factor:g}x within {SPEED_TOLERANCE:.0%}: {played}, and the client " \
                      f"does not report what it gave up (no behind_ms)"
    accounted = moved + behind
    both = f"{played}; played {moved:.2f} s + given up {behind:.3f} s = {accounted:.2f} s"
    if behind > 0 and abs(accounted - asked) <= SPEED_TOLERANCE * asked:
        if moved < PLAYED_FLOOR * asked:
            return False, f"hardly plays at {factor:g}x: {both}, and what it played is less than " \
                          f"{PLAYED_FLOOR:.0%} of the {asked:.2f} s asked for: a replay that stands still, not a " \
                          f"device that cannot keep up"
        if not ticks_follow:
            why = "no ticks reported" if ticks is None else f"fewer than {TICK_SHARE:.0%} of the position's advance"
            return False, f"falls behind at {factor:g}x with ticks that do not follow its position: {both}; {why}"
        return True, f"falls behind at {factor:g}x, as a device that cannot keep up may, and says by how much: " \
                     f"{both}, within {SPEED_TOLERANCE:.0%} of {asked:.2f} s"
    return False, f"does not play at {factor:g}x within {SPEED_TOLERANCE:.0%}: {both}, not within " \
                  f"{SPEED_TOLERANCE:.0%} of the {asked:.2f} s asked for"


def measure(lines, at, speed, f, label):
    """Position advance against wall time over about WINDOW_SECONDS of
    replay_stats lines at `speed`; returns the index after the window."""
    # Two lines to settle after the change of speed.
    for _ in range(2):
        line, at = wait_second_line(lines, "replay_stats", at + 1, lambda l: f"speed={SPEED_NAMES[speed]} " in l, DEADLINE)
        if line is None:
            last = lines.last(lambda l: l.startswith("replay_stats "))
            f.check(False, f"{label}: replay_stats at {speed} appear within {DEADLINE:.0f} s (a safety net"
                           f"{', or the run' + chr(39) + 's time limit' if out_of_time() else ''}); last: {last}")
            return at
    first, first_at = line, at
    t0 = time.monotonic()
    last, last_at = first, first_at
    while time.monotonic() - t0 < WINDOW_SECONDS:
        line, at = wait_second_line(lines, "replay_stats", last_at + 1, deadline=DEADLINE)
        if line is None:
            break
        last, last_at = line, at
    a, b = stats(first), stats(last)
    wall = lines.times[last_at] - lines.times[first_at]
    moved = (int(b["position_us"]) - int(a["position_us"])) / 1e6
    ticks = int(b["tick"]) - int(a["tick"])
    factor = float(speed.rstrip("x"))
    # behind_ms counts the recording time the client gave up since the
    # replay began: its rise within the window is what it gave up there.
    behind = (int(b["behind_ms"]) - int(a.get("behind_ms", "0"))) / 1e3 if "behind_ms" in b else None
    at_end = int(b["position_us"]) >= int(b["total_us"])
    print(f"{label}: speed {speed}: position {moved:.2f} s in {wall:.2f} s wall "
          f"({moved / wall if wall > 0 else 0:.3f}x, {ticks / wall if wall > 0 else 0:.1f} ticks/s), "
          f"behind_ms rose {'(not reported)' if behind is None else round(behind * 1e3)}", flush=True)
    if at_end:
        f.check(False, f"{label}: the window at {speed} ends before the recording does: {last}")
    elif last_at == first_at:
        f.check(False, f"{label}: no replay_stats line after the first at {speed} within {DEADLINE:.0f} s "
                       f"(a safety net{', or the run' + chr(39) + 's time limit' if out_of_time() else ''}): {first}")
    else:
        ok, figure = speed_verdict(factor, moved, wall, behind, ticks)
        f.check(ok, f"{label}: the replay {figure}")
    return last_at


def main(f):
    """Plays the run, recording each check in f; non-zero when it stopped
    early."""
    global DEADLINE
    parser = argparse.ArgumentParser()
    parser.add_argument("serve")
    parser.add_argument("tovek")
    parser.add_argument("out_dir")
    parser.add_argument("--quiet", action="store_true")
    parser.add_argument("--time-limit", type=float, default=0,
                        help="seconds after which the run ends with its checks' figures (0: none)")
    a = parser.parse_args()
    os.makedirs(a.out_dir, exist_ok=True)
    set_time_limit(a.time_limit)
    DEADLINE *= safety_scale(not a.quiet)
    suffix = "_quiet" if a.quiet else "_busy"
    spinners = []
    if not a.quiet:
        for _ in range(len(os.sched_getaffinity(0))):
            spinners.append(subprocess.Popen([sys.executable, "-c", "while True: pass"]))
    work = tempfile.mkdtemp(prefix="replay_eye")
    server = subprocess.Popen([a.serve, "1200", "--bots", "3"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    client = None
    try:
        port = None
        for raw in server.stdout:
            m = re.match(rb"port (\d+)", raw)
            if m:
                port = int(m.group(1))
                break
        if not f.check(port is not None, "the loopback server started"):
            return 1
        # Busy, three frames a second, as the busy player's-eye run: a cap the
        # loaded machine holds, so the client's frame-rate verdict does not
        # end the recorded session.
        client = Client(a.tovek, work, "client",
                        ["--name", "Eye", "--run-for", "1200", *([] if a.quiet else ["--fps", "3"])])
        lines = client.lines
        line, at = wait_second_line(lines, "help_stats", 0, lambda l: "introduction=true" in l, DEADLINE)
        if not f.check(line is not None, "the front end shows its first-run hint"):
            return 1
        focus_window()
        press("Escape")
        line, at = wait_second_line(lines, "help_stats", at, lambda l: "introduction=false" in l, DEADLINE)

        # Replays (the fifth Home entry): "Record next join", the first row.
        home_entry(lines, at, 4)
        n, at = entries_of(lines, at, "Replays")
        if not f.check(n is not None, "Home's Replays entry opens the Replays screen"):
            return 1
        at = move_to(lines, at, "Replays", 0)
        press("Return")
        press("Escape")
        # Direct join (the second Home entry): the address, then Return.
        line, at = wait_second_line(lines, "browser_stats", at + 1, lambda l: "page=Home " in l, DEADLINE)
        home_entry(lines, at, 1)
        line, at = wait_second_line(lines, "browser_stats", at, lambda l: "page=Direct " in l and "focus=Address" in l,
                                    DEADLINE)
        if not f.check(line is not None, "Direct join shows its address field"):
            return 1
        # The field may offer an address already: cleared first.
        xdotool("key", "End", *["BackSpace"] * 64)
        xdotool("type", "--delay", "50", f"127.0.0.1:{port}")
        press("Return")
        playing, at = lines.wait_for(lambda l: l.startswith("playing session="), DEADLINE, at)
        if not f.check(playing is not None, "the direct join reaches Playing"):
            return 1
        hint, _ = wait_second_line(lines, "help_stats", at, deadline=DEADLINE)
        if hint is not None and "introduction=true" in hint:
            press("Escape")
        # A team and a weapon, as a player would choose them.
        team, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Team" in l, DEADLINE)
        f.check(team is not None, "the Team screen opens on joining")
        press("Return")
        weapon, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Weapon" in l, DEADLINE)
        press("Return")
        spawned, at = wait_second_line(lines, "frame_stats", at,
                                       lambda l: "status=Playing" in l and "health=0 " not in l, DEADLINE)
        f.check(spawned is not None, "the player spawns")
        # The minute recorded: counted in the client's once-a-second lines.
        for _ in range(RECORD_SECONDS):
            line, at = wait_second_line(lines, "frame_stats", at + 1, deadline=DEADLINE)
            if line is None:
                break
        save(grab_screen(), a.out_dir, "replay_eye_recorded" + suffix)

        # Menu → Replays → "Stop recording" (the first row while recording).
        press("Escape")
        n, at = entries_of(lines, at, "Menu")
        if not f.check(n is not None, "Escape opens the menu"):
            return 1
        at = move_to(lines, at, "Menu", n - 4)  # Replays, Save map, Leave server, Quit
        press("Return")
        n, at = entries_of(lines, at, "Replays")
        if not f.check(n == 2, f"the Replays screen while recording lists Stop recording and Back: {n} rows"):
            return 1
        at = move_to(lines, at, "Replays", 0)
        press("Return")
        # Stopped: Record next join, Save recording, Open replay, Back.
        line, at = wait_second_line(lines, "ui_stats", at + 1, lambda l: "screen=Replays " in l and "entries=4 " in l,
                                    DEADLINE)
        if not f.check(line is not None, "Stop recording leaves a recording to save"):
            return 1
        at = move_to(lines, at, "Replays", 1)
        press("Return")
        line, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=ReplaySave " in l, DEADLINE)
        if not f.check(line is not None, "Save recording opens its screen"):
            return 1
        press("Return")
        replays = os.path.join(work, "profile")
        # The save runs in the time frames leave it: the once-a-second lines
        # are the moments to look; the file is whole once its size holds.
        saved, sizes = [], []
        for _ in range(int(DEADLINE)):
            line, at = wait_second_line(lines, "ui_stats", at + 1, deadline=DEADLINE)
            saved = [os.path.join(d, n) for d, _, ns in os.walk(replays) for n in ns if n.endswith(".treplay")]
            sizes.append(os.path.getsize(saved[0]) if len(saved) == 1 else 0)
            if line is None or (len(sizes) >= 3 and sizes[-1] > 0 and sizes[-1] == sizes[-2] == sizes[-3]):
                break
        if not f.check(len(saved) == 1, f"the replay is saved: {saved}"):
            return 1
        print(f"saved {saved[0]}: {os.path.getsize(saved[0])} bytes", flush=True)

        # Leave the server: the menu's Leave server row.
        at = escape_to(lines, at, "Menu")
        if not f.check(at is not None, "Escape goes back to the menu"):
            return 1
        n, at = entries_of(lines, at, "Menu")
        at = move_to(lines, at, "Menu", n - 2)
        press("Return")
        line, at = wait_second_line(lines, "browser_stats", at + 1, lambda l: "page=Home " in l, DEADLINE)
        if not f.check(line is not None, "Leave server returns to Home"):
            return 1
        # Replays → Open replay (the row before Back) → the path it offers.
        home_entry(lines, at, 4)
        n, at = entries_of(lines, at, "Replays")
        at = move_to(lines, at, "Replays", n - 2)
        press("Return")
        line, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=ReplayOpen " in l, DEADLINE)
        if not f.check(line is not None, "Open replay opens its screen"):
            return 1
        press("Return")
        line, at = wait_second_line(lines, "replay_stats", at, lambda l: "paused=false" in l, DEADLINE)
        if not f.check(line is not None, "the replay plays"):
            return 1
        # The recorded player's spawn, a few seconds in, before measuring.
        line, at = wait_second_line(lines, "replay_stats", at, lambda l: int(stats(l)["position_us"]) > 8_000_000,
                                    DEADLINE)
        if not f.check(line is not None, "the replay passes its first seconds"):
            return 1
        label = "busy" if spinners else "quiet"
        print(f"{label}: {len(spinners)} spinning processes", flush=True)
        at = measure(lines, at, "1x", f, label)
        save(grab_screen(), a.out_dir, "replay_eye_1x" + suffix)
        # 2x: the menu's Playback speed row (third while a replay plays), Right.
        at = escape_to(lines, at, "Menu")
        if not f.check(at is not None, "Escape opens the menu over the replay"):
            return 1
        at = move_to(lines, at, "Menu", 2)
        press("Right")
        line, at = wait_second_line(lines, "replay_stats", at, lambda l: "speed=Double " in l, DEADLINE)
        if not f.check(line is not None, "Right on Playback speed chooses 2x"):
            return 1
        # Going back ten seconds keeps the speed, and the 2x window below
        # then measures the replay after the seek: the row after Playback
        # speed while a replay plays unpaused; the menu stays open.
        before = int(stats(line)["position_us"])
        at = move_to(lines, at, "Menu", 3)
        if not f.check(at is not None, "the menu selects Back 10 seconds"):
            return 1
        pressed = lines.count()
        press("Return")
        # The seek opens the recording again; while it does, the lines say
        # rewind_pending=true and the new clock has no speed yet.
        line, at = wait_second_line(lines, "replay_stats", at,
                                    lambda l: int(stats(l)["position_us"]) < before and "rewind_pending=false" in l,
                                    DEADLINE)
        if not f.check(line is not None, f"Back 10 seconds moves the replay back from {before} us"):
            return 1
        # The reopened recording presents its view, catches up to the target
        # and presents the view there; only then are the speed and the pause
        # of before the seek given back, so a line between the two shows the
        # seek's own pause.
        ready = lambda l: l.startswith("session_view_ready ")
        opened, opened_at = lines.wait_for(ready, DEADLINE, pressed)
        landed, landed_at = (None, opened_at) if opened is None else lines.wait_for(ready, DEADLINE, opened_at + 1)
        if not f.check(landed is not None, "the seek presents the view at its target"):
            return 1
        line, at = wait_second_line(lines, "replay_stats", max(at, landed_at), deadline=DEADLINE)
        if not f.check(line is not None and int(stats(line)["position_us"]) < before,
                       f"the replay stays behind {before} us after the seek: {line}"):
            return 1
        if not f.check("speed=Double " in line and "paused=false" in line,
                       f"the replay keeps 2x and plays on after going back: {line}"):
            return 1
        press("Escape")
        measure(lines, at, "2x", f, label)
        save(grab_screen(), a.out_dir, "replay_eye_2x" + suffix)
        return 0
    finally:
        if client and (f.items or out_of_time()):
            # A hung client's figures: what it last said of each part of
            # the run.
            for name in ("ui_stats", "frame_stats", "replay_stats"):
                print(f"last {name}: {client.lines.last(lambda l: l.startswith(name + ' '))}", flush=True)
        if out_of_time():
            f.check(False, "the run's time limit (a safety net) ran out before its checks finished")
        for p in spinners:
            p.kill()
        if client:
            client.stop()
        server.kill()
        if os.path.exists(os.path.join(work, "client.err")):
            shutil.copy(os.path.join(work, "client.err"), os.path.join(a.out_dir, f"replay_eye{suffix}_client.err"))
        shutil.rmtree(work, ignore_errors=True)


def run_checks():
    f = Failures()
    code = main(f)
    if f.items:
        print(f"{len(f.items)} replay checks failed")
        return 1
    if code != 0:
        return code
    print("replay checks passed")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sys.exit(run_checks())
