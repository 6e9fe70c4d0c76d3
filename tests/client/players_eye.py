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
    """Pixels of light interface text: every channel at least 200."""
    return sum(1 for c in picture.pixels(box) if min(c) >= 200)


def sky_and_ground(picture):
    """(share of sky-coloured pixels in the top fifth, share of distinct
    terrain-like pixels in the bottom fifth)."""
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("serve")
    parser.add_argument("tovek")
    parser.add_argument("out_dir")
    parser.add_argument("--busy", action="store_true")
    a = parser.parse_args()
    os.makedirs(a.out_dir, exist_ok=True)
    suffix = "_busy" if a.busy else ""
    # A hung client is caught by these safety nets, never timed against.
    world_deadline = 120 if a.busy else 90
    f = Failures()

    busy = []
    if a.busy:
        for _ in range(os.cpu_count() or 2):
            busy.append(subprocess.Popen([sys.executable, "-c", "while True: pass"]))
    work = tempfile.mkdtemp(prefix="players_eye")
    server = subprocess.Popen([a.serve, "600"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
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

        client = Client(a.tovek, work, "client", ["--connect", f"127.0.0.1:{port}", "--run-for", "600"])
        lines = client.lines
        playing, at = lines.wait_for(lambda l: l.startswith("playing session="), world_deadline)
        if not f.check(playing is not None, "the join reaches Playing"):
            return 1
        focus_window()

        # The world: chunks meshed and drawn, then a picture with sky above
        # and ground below.
        drawn, at = lines.wait_for(
            lambda l: l.startswith("render_stats") and int(stats(l).get("drawn", "0")) > 0
            and int(stats(l).get("triangles", "0")) > 0, world_deadline, at)
        f.check(drawn is not None, f"render_stats with chunks drawn after Playing: {drawn}")
        ready, at = lines.wait_for(lambda l: l.startswith("session_view_ready"), world_deadline, at)
        f.check(ready is not None, "the session's first view is presented")
        # The next once-a-second line: frames drawn after the view was ready.
        lines.wait_for(lambda l: l.startswith("frame_stats"), 30, at + 1)
        world = grab_screen()
        save(world, a.out_dir, "world" + suffix)
        sky, ground, colours = sky_and_ground(world)
        f.check(sky > 0.5 and ground > 0.5 and colours > 8,
                f"sky above and ground below: sky {sky:.2f} of the top, ground {ground:.2f} of the bottom, "
                f"{colours} colours below")
        return finish(f, busy, server, client)
    finally:
        for p in busy:
            p.kill()
        if client:
            client.stop()
        server.kill()
        shutil.rmtree(work, ignore_errors=True)


def finish(f, busy, server, client):
    if f.items:
        print(f"{len(f.items)} player's-eye checks failed")
        return 1
    print("player's-eye checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
