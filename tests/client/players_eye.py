#!/usr/bin/env python3
"""The player's-eye checks: the loopback game server and the real client
program in a window on the virtual display, started as a player starts them,
and what the window shows read back from the X root window.

Usage (on a display of 1280 x 720 at 24 bits, as CTest runs it):
    xvfb-run -a -s "-screen 0 1280x720x24" players_eye.py SERVE TOVEK OUTDIR [--busy]

--busy keeps every core busy with a CPU-bound process for the whole run:
the world must still appear, later if need be.

Every picture goes to OUTDIR/players_eye_*.png and its path is printed.
Exits 0 when every check passes."""

import argparse
import os
import re
import shutil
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("serve")
    parser.add_argument("tovek")
    parser.add_argument("out_dir")
    parser.add_argument("--busy", action="store_true")
    a = parser.parse_args()
    os.makedirs(a.out_dir, exist_ok=True)
    a.suffix = "_busy" if a.busy else ""
    # Safety nets for a hung client, never what a check waits for: the
    # world must appear within 20 s of Playing on a quiet machine and within
    # 60 s with every core busy.
    world_deadline = 60 if a.busy else 20
    f = Failures()

    busy = []
    if a.busy:
        for _ in range(os.cpu_count() or 2):
            busy.append(subprocess.Popen([sys.executable, "-c", "while True: pass"]))
    work = tempfile.mkdtemp(prefix="players_eye")
    server = subprocess.Popen([a.serve, "600"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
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

        client = Client(a.tovek, work, "client", ["--connect", f"127.0.0.1:{port}", "--run-for", "600"])
        lines = client.lines
        playing, playing_line = lines.wait_for(lambda l: l.startswith("playing session="), 120)
        at = playing_line
        if not f.check(playing is not None, "the join reaches Playing"):
            return 1
        playing_at = time.monotonic()
        focus_window()

        # The world: chunks meshed and drawn soon after Playing.
        drawn, at = lines.wait_for(
            lambda l: l.startswith("render_stats") and int(stats(l).get("drawn", "0")) > 0
            and int(stats(l).get("triangles", "0")) > 0, 120, at)
        took = time.monotonic() - playing_at
        f.check(drawn is not None and took <= world_deadline,
                f"chunks drawn {took:.1f} s after Playing (at most {world_deadline} s): {drawn and drawn[:160]}")
        # The view may be ready before the once-a-second line that shows
        # the chunks drawn.
        ready, ready_line = lines.wait_for(lambda l: l.startswith("session_view_ready"), 120, playing_line)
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
        save(grab_screen(), a.out_dir, "team" + a.suffix)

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

        # Back to the Team screen, a team and a weapon chosen with the
        # keyboard, and the player spawns.
        press("Escape")
        press("comma")
        team, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Team" in l)
        f.check(team is not None, "the team key opens the Team screen")
        press("Return")
        weapon, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Weapon" in l)
        f.check(weapon is not None, "a team accepted, the Weapon screen follows")
        press("Return")
        spawned, at = wait_second_line(lines, "frame_stats", at,
                                       lambda l: "status=Playing" in l and "health=0 " not in l)
        f.check(spawned is not None, "the player spawns")
        game, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Game" in l)
        f.check(game is not None, "a weapon accepted, the game screen shows")

        # A few steps back from the wall in front of the spawn: sky above,
        # ground below. On a machine loaded far beyond its cores the client
        # may draw a frame or two a second, so the walk gets a wide safety net.
        xdotool("keydown", "s")
        moved, at = wait_second_line(lines, "frame_stats", at,
                                     lambda l: re.search(r"position=Position \{ cell: \[\d+, \d+, (\d+)\]", l)
                                     and int(re.search(r"position=Position \{ cell: \[\d+, \d+, (\d+)\]", l)
                                             .group(1)) <= 27, 180)
        xdotool("keyup", "s")
        f.check(moved is not None, "the player walks back from the wall")
        wait_second_line(lines, "frame_stats", at)
        world = grab_screen()
        save(world, a.out_dir, "match" + a.suffix)
        sky, ground, colours = sky_and_ground(world)
        f.check(sky > 0.5 and ground > 0.5,
                f"sky above and ground below: sky {sky:.2f} of the top, ground {ground:.2f} of the bottom, "
                f"{colours} colours below")
        hud = light_pixels(world, (0, world.height * 3 // 4, world.width, world.height))
        f.check(hud >= 200, f"the HUD's health and ammunition text is drawn: {hud} light pixels in its band")
        return finish(f)
    finally:
        for p in busy:
            p.kill()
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
    sys.exit(main())
