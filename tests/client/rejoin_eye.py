#!/usr/bin/env python3
"""Joining again in one run, through the player's eyes: the loopback game
server and the real client program in a window on the virtual display, keys
and the pointer through xdotool, and what the window shows read back from
the X root window.

One run of the client plays four sessions, each ended another way:
1. joined from the command line, left with the menu's "Leave server";
2. joined again from Direct join, ended by the server going away;
   then a join that nothing answers is left with CANCEL under the pointer,
   and another with Escape;
3. joined to a new server, ended by the client's own frame-rate verdict:
   the settings ask for a frame rate no machine draws (the seam that forces
   the verdict), so once quality, effects and view distance are at their
   floors the client ends the session itself;
4. joined again with TRY AGAIN.
After every join the game must show the world (sky above, ground below)
and the HUD's health text.

Usage (on a display of 1280 x 720 at 24 bits, as CTest runs it):
    scripts/virtual-display --screen 1280x720x24 python3 rejoin_eye.py SERVE TOVEK OUTDIR [--busy] [--time-limit SECONDS]

Every wait ends at the client's line it waits for; its deadline is only a
safety net for a client that never prints it, stretched on a loaded or
small machine, and --time-limit ends the run with its figures before the
test runner's timeout would.

Every picture goes to OUTDIR/rejoin_eye_*.png and its path is printed.
Exits 0 when every check passes."""

import argparse
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_picture import grab_screen  # noqa: E402
# The players' eye's own record of checks, its reader of the client's lines
# and its readings of the picture.
from players_eye import Failures, Lines, light_pixels, xdotool  # noqa: E402
# Its load, its safety nets' stretch and its run's time limit.
from players_eye import Spinners, out_of_time, safety_scale, set_time_limit  # noqa: E402
from players_eye import sky_and_ground as sky_ground_and_colours  # noqa: E402

# A frame rate far above what any machine draws: every second of play is
# slow, and the client's frame-rate check gives its verdict within a minute.
UNREACHABLE_FPS = 100000
VERDICT = "this device cannot maintain the selected frame rate"

def sky_and_ground(picture):
    sky, ground, _ = sky_ground_and_colours(picture)
    return sky, ground


def press(*keys):
    for key in keys:
        xdotool("key", "--delay", "60", key)


class Server:
    def __init__(self):
        # None of the server's own players: a player shot dead or a bot in
        # front of the eye is not what these joins are about.
        self.proc = subprocess.Popen([ARGS.serve, "900", "--bots", "0"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.port = None
        for raw in self.proc.stdout:
            m = re.match(rb"port (\d+)", raw)
            if m:
                self.port = int(m.group(1))
                break
        self.address = f"127.0.0.1:{self.port}"

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def unused_udp_port():
    """A port nothing on 127.0.0.1 answers."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Player:
    """The client in its window and the keys a player presses."""

    def __init__(self, work, server, f):
        self.f = f
        settings = os.path.join(work, "settings", "settings.json")
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        with open(settings, "w") as out:
            json.dump({"fps": UNREACHABLE_FPS}, out)
        env = dict(os.environ)
        env["TOVEK_SETTINGS"] = settings
        env["TOVEK_PROFILE"] = os.path.join(work, "profile")
        env.pop("LOCALAPPDATA", None)
        self.proc = subprocess.Popen(
            [ARGS.tovek, "--connect", server.address, "--run-for", "900", "--diagnostics",
             "--cache", os.path.join(work, "cache")],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        self.lines = Lines(self.proc.stderr, os.path.join(work, "client.err"))
        self.at = 0
        self.first = True

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def wait(self, predicate, deadline=60):
        """The next line from the mark on that satisfies predicate; the
        deadline (seconds on a quiet machine of four cores or more) is a
        safety net, stretched by the machine's load and size."""
        line, i = self.lines.wait_for(predicate, deadline * SCALE[0], self.at)
        if line is not None:
            self.at = i + 1
        return line

    def wait_second(self, name, predicate=lambda l: True, deadline=60):
        return self.wait(lambda l: l.startswith(name + " ") and predicate(l), deadline)

    def screen(self, name, deadline=30):
        return self.wait_second("ui_stats", lambda l: f"screen={name} " in l + " ", deadline)

    def enter_match(self, label):
        """From a join under way to the game screen: the world drawn, a team
        and a weapon chosen, the HUD's health shown. True when it got there."""
        f = self.f
        if not f.check(self.wait(lambda l: l.startswith("playing session="), 120) is not None,
                       f"{label}: the join reaches Playing (within a safety net of {net(120)})"):
            return False
        # The world's first view must be prepared and shown, however long
        # the machine's load makes that; the deadline is a safety net for a
        # view that never comes.
        ready = self.wait(lambda l: l.startswith("session_view_ready"), 120)
        if not f.check(ready is not None,
                       f"{label}: the new session's view is presented (within a safety net of {net(120)})"):
            save(grab_screen(), f"{label}_stuck")
            return False
        xdotool("mousemove", "640", "360")  # the keyboard follows the pointer
        if self.first:
            self.first = False
            hint = self.wait_second("help_stats")
            if hint is not None and "introduction=true" in hint:
                press("Escape")
                self.wait_second("help_stats", lambda l: "introduction=false" in l)
        # The match asks a new player for a team; a player it knows opens
        # the Team screen with the team key.
        shown = self.wait_second("ui_stats")
        if shown is not None and "screen=Team " not in shown:
            press("comma")
        if not f.check(self.screen("Team") is not None, f"{label}: the Team screen is shown{within(30)}"):
            return False
        press("Return")
        f.check(self.screen("Weapon") is not None, f"{label}: a team accepted, the Weapon screen follows{within(30)}")
        press("Return")
        f.check(self.wait_second("frame_stats", lambda l: "status=Playing" in l and "health=0 " not in l)
                is not None, f"{label}: the player spawns")
        if not f.check(self.screen("Game") is not None, f"{label}: the game screen shows{within(30)}"):
            return False
        # A few steps back from the wall in front of the spawn: sky above,
        # ground below.
        # A key held while the new life begins is let go with the old view,
        # so the walk starts again until it moves.
        cell_z = re.compile(r"position=Position \{ cell: \[\d+, \d+, (\d+)\]")
        moved = None
        for _ in range(8):
            xdotool("keydown", "s")
            moved = self.wait_second("frame_stats", lambda l: cell_z.search(l) and int(cell_z.search(l).group(1)) <= 27,
                                     20)
            xdotool("keyup", "s")
            if moved is not None:
                break
        f.check(moved is not None, f"{label}: the player walks back from the wall")
        self.wait_second("frame_stats")
        world = grab_screen()
        save(world, label)
        sky, ground = sky_and_ground(world)
        ok = f.check(sky > 0.5 and ground > 0.5,
                     f"{label}: the world is drawn, sky {sky:.2f} of the top, ground {ground:.2f} of the bottom")
        hud = light_pixels(world, (0, world.height * 3 // 4, world.width, world.height))
        return f.check(hud >= 200, f"{label}: the HUD's health text is drawn, {hud} light pixels in its band") and ok

    def direct_join(self, address, label):
        """From the Direct join screen (its address field focused): type the
        address over the old one and join."""
        press("ctrl+a")
        xdotool("type", "--delay", "40", address)
        press("Return")
        return self.f.check(self.page("Joining") is not None, f"{label}: the join starts{within(30)}")

    def page(self, name, deadline=30):
        """The next front-end line showing that page."""
        return self.wait_second("browser_stats", lambda l: f" page={name} " in l, deadline)

    def ended(self, reason, deadline):
        return self.wait(lambda l: l.startswith("disconnected: " + reason), deadline)


def net(seconds):
    """A safety net's length as a failure text names it."""
    return f"{seconds * SCALE[0]:.0f} s"


def within(seconds):
    return f" (within a safety net of {net(seconds)})"


def save(picture, name):
    path = os.path.join(ARGS.out_dir, f"rejoin_eye_{name}{ARGS.suffix}.png")
    picture.write_png(path)
    print(f"picture: {path}", flush=True)
    return path


def centre(line, name):
    """The middle of a rectangle [x, y, w, h] the line names."""
    x, y, w, h = (float(v) for v in re.search(name + r"=\[([^\]]*)\]", line).group(1).split(","))
    return int(x + w / 2), int(y + h / 2)


def run(work, f):
    first = Server()
    if not f.check(first.port is not None, "the loopback server started"):
        return
    servers = [first]
    player = Player(work, first, f)
    try:
        # 1. Joined from the command line; left with the menu.
        if not player.enter_match("first_join"):
            return
        press("Escape")
        player.screen("Menu")
        press("End", "Up", "Return")  # "Leave server", just above "Quit"
        f.check(player.ended("left the server", 30) is not None, f"Leave server ends the session{within(30)}")
        f.check(player.page("Home") is not None, f"Leave server shows the front end's Home{within(30)}")
        # Home: the second entry is Direct join.
        press("Home", "Down", "Return")
        if not player.direct_join(first.address, "after_leaving"):
            return
        if not player.enter_match("after_leaving"):
            return

        # 2. The server goes away; the client notices by itself.
        first.stop()
        f.check(player.ended("server timed out", 60) is not None,
                f"the session ends when the server goes away{within(60)}")
        player.wait_second("frame_stats")
        save(grab_screen(), "server_gone")
        # BACK (focused) returns to Direct join.
        press("Return")
        # A join that nothing answers stays on the joining screen: CANCEL
        # under the pointer leaves it, and so does Escape.
        dead = f"127.0.0.1:{unused_udp_port()}"
        for leave in ("pointer", "Escape"):
            if not player.direct_join(dead, f"unanswered_join_{leave}"):
                return
            waiting = player.page("Joining")
            save(grab_screen(), f"unanswered_join_{leave}")
            if leave == "pointer":
                x, y = centre(waiting, "back")  # CANCEL while the join is under way
                xdotool("mousemove", str(x), str(y))
                xdotool("click", "1")
            else:
                press("Escape")
            f.check(player.page("Direct") is not None, f"{leave} leaves a join that nothing answers{within(30)}")
            xdotool("mousemove", "640", "360")
        second = Server()
        servers.append(second)
        if not player.direct_join(second.address, "after_server_gone"):
            return
        if not player.enter_match("after_server_gone"):
            return

        # 3. Played on until the client's own frame-rate verdict ends it.
        # The verdict comes once quality, effects and view distance are at
        # their floors and a window of slow frames has passed; the deadline
        # is a safety net for a verdict that never comes.
        ended = player.ended(VERDICT, 300)
        if not f.check(ended is not None, f"the client ends the session by its frame-rate verdict{within(300)}"):
            return
        player.wait_second("frame_stats")
        save(grab_screen(), "verdict")
        # 4. TRY AGAIN, the first of the joining screen's buttons.
        failed = player.page("Joining")
        if not f.check(failed is not None, f"the joining screen says why the session ended{within(30)}"):
            return
        x, y = centre(re.sub(r"buttons=\[\[", "buttons=[", failed), "buttons")
        xdotool("mousemove", str(x), str(y))
        xdotool("click", "1")
        player.enter_match("after_verdict")
    finally:
        player.stop()
        for server in servers:
            server.stop()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("serve")
    parser.add_argument("tovek")
    parser.add_argument("out_dir")
    parser.add_argument("--busy", action="store_true")
    parser.add_argument("--time-limit", type=float, default=0,
                        help="seconds after which the run ends with its checks' figures (0: none)")
    ARGS = parser.parse_args()
    os.makedirs(ARGS.out_dir, exist_ok=True)
    ARGS.suffix = "_busy" if ARGS.busy else ""
    SCALE[0] = safety_scale(ARGS.busy)
    set_time_limit(ARGS.time_limit)
    f = Failures()
    busy = Spinners(ARGS.busy)
    work = tempfile.mkdtemp(prefix="rejoin_eye")
    try:
        run(work, f)
        if out_of_time():
            f.check(False, "the run's time limit (a safety net) ran out before its checks finished")
    finally:
        busy.stop()
        if os.path.exists(os.path.join(work, "client.err")):
            shutil.copy(os.path.join(work, "client.err"), os.path.join(ARGS.out_dir, f"rejoin_eye{ARGS.suffix}.err"))
        shutil.rmtree(work, ignore_errors=True)
    if f.items:
        print(f"{len(f.items)} rejoin checks failed")
        return 1
    print("rejoin checks passed")
    return 0


ARGS = None
SCALE = [1.0]  # the safety nets' stretch on this machine

if __name__ == "__main__":
    sys.exit(main())
