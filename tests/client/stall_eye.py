#!/usr/bin/env python3
"""The local match goes on after the client stalls: the loopback game
server's match with players of its own, and the program in a window joined
to it as a player. Once the player is in the game and the match's feed
events flow (the diagnostics' `mod_effect` lines: shots, hits, kills), the
client is stopped for 1.5 s (SIGSTOP, then SIGCONT), long enough for what
the server sends meanwhile to overflow the client's socket buffer, so that
events are lost on the way; one of up to three stalls must lose some, so
that the server answers the client's resync. The match's events must go
on: its feed lines still arrive seconds of the client's own ticks after
the stall, and a chat line the player sends then comes back to the feed.

Usage (on a display of 1280 x 720 at 24 bits, as CTest runs it):
    scripts/virtual-display --screen 1280x720x24 python3 stall_eye.py SERVE TOVEK OUTDIR

Exits 0 when every check passes."""

import argparse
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
from players_eye import Client, Failures, focus_window, press, stats, wait_second_line, xdotool  # noqa: E402

STALL_SECONDS = 1.5
TICKS_PER_SECOND = 60
# Feed lines that must still come between these seconds of the client's
# ticks after the stall: by then every event held in the socket buffer
# through the stall has long been applied, and only what the server sent
# after the loss is left to show.
LATER_FROM, LATER_TO = 3, 10
LATER_LINES = 3


def client_ticks(line):
    return int(stats(line).get("ticks", "-1"))


def ticks_past(ticks, seconds):
    """A frame_stats line of at least `seconds` of client ticks past `ticks`."""
    return lambda l: l.startswith("frame_stats ") and client_ticks(l) >= ticks + seconds * TICKS_PER_SECOND


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("serve")
    parser.add_argument("tovek")
    parser.add_argument("out_dir")
    a = parser.parse_args()
    os.makedirs(a.out_dir, exist_ok=True)
    f = Failures()
    work = tempfile.mkdtemp(prefix="stall_eye")
    server = subprocess.Popen([a.serve, "600"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    # Its standard output, read on a thread: the port first, then the count
    # of the resyncs it answered.
    port = []
    resyncs = [0]
    started = threading.Event()

    def read_server():
        for raw in server.stdout:
            text = raw.decode("utf-8", "replace").strip()
            m = re.match(r"port (\d+)$", text)
            if m:
                port.append(int(m.group(1)))
                started.set()
            m = re.match(r"resyncs=(\d+)$", text)
            if m:
                resyncs[0] = int(m.group(1))
        started.set()

    threading.Thread(target=read_server, daemon=True).start()
    client = None
    try:
        # A safety net of two minutes for a server that never starts.
        started.wait(120)
        if not f.check(bool(port), "the loopback server started"):
            return 1
        client = Client(a.tovek, work, "stall", ["--connect", f"127.0.0.1:{port[0]}", "--run-for", "540",
                                                 "--fps", "10"])
        lines = client.lines
        playing, at = lines.wait_for(lambda l: l.startswith("playing session="), 180)
        if not f.check(playing is not None, "the join reaches Playing"):
            return 1
        focus_window()
        # The first-run hint, then a team and a weapon, as a player would
        # choose them.
        hint, at = wait_second_line(lines, "help_stats", at)
        if hint is not None and "introduction=true" in hint:
            press("Escape")
            hint, at = wait_second_line(lines, "help_stats", at, lambda l: "introduction=false" in l)
        team, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Team" in l)
        f.check(team is not None, "the Team screen opens on joining")
        press("Return")
        weapon, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Weapon" in l)
        f.check(weapon is not None, "a team accepted, the Weapon screen follows")
        press("Return")
        game, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Game" in l)
        if not f.check(game is not None, "a weapon accepted, the game screen shows"):
            return 1

        # The match's events flow before the stall.
        flowing = 0
        for _ in range(10):
            line, at = lines.wait_for(lambda l: l.startswith("mod_effect "), 60, at)
            if line is None:
                break
            flowing += 1
            at += 1
        if not f.check(flowing == 10, f"the match's feed events flow before the stall: {flowing} of 10 lines"):
            return 1
        # The server's datagrams grow with the match; a stall loses some only
        # once they are more than the client's socket buffer holds in its
        # length. Up to three stalls, 20 s of the client's ticks apart, until
        # one has lost events (the server then answers a resync).
        late = 0
        for stall in range(1, 4):
            line, at = wait_second_line(lines, "frame_stats", at)
            if not f.check(line is not None, "the client's once-a-second lines come"):
                return 1
            _, at = lines.wait_for(ticks_past(client_ticks(line), 20), 120, at)
            before, at = wait_second_line(lines, "frame_stats", at)
            if not f.check(before is not None, "the client plays on to the stall"):
                return 1
            stalled_at = client_ticks(before)
            resyncs_before = resyncs[0]
            client.proc.send_signal(signal.SIGSTOP)
            time.sleep(STALL_SECONDS)
            client.proc.send_signal(signal.SIGCONT)
            resumed = lines.count()

            # The client's own ticks measure the time after the stall,
            # however slowly a loaded machine runs it (a safety net of two
            # minutes each).
            _, later_from = lines.wait_for(ticks_past(stalled_at, LATER_FROM), 120, resumed)
            end, later_to = lines.wait_for(ticks_past(stalled_at, LATER_TO), 120, later_from)
            if not f.check(end is not None, f"the client plays on {LATER_TO} s of its ticks past stall {stall}"):
                return 1
            at = later_to
            later = [l for l in lines.lines[later_from:later_to] if l and l.startswith("mod_effect ")]
            first = [l for l in lines.lines[resumed:later_from] if l and l.startswith("mod_effect ")]
            if not f.check(len(later) >= LATER_LINES,
                           f"the match's feed events go on after {STALL_SECONDS} s stall {stall}: {len(later)} "
                           f"feed lines from {LATER_FROM} s to {LATER_TO} s of the client's ticks "
                           f"after it ({len(first)} before)"):
                late = None
                break
            # The server's count comes at most once a second.
            time.sleep(1.5)
            if resyncs[0] > resyncs_before:
                late = stall
                break
        # A run in which no stall lost anything has not tried the recovery
        # it is here for: the match going on proves nothing then.
        if late is not None:
            f.check(late > 0, f"a stall loses events and the server answers a resync: the first that did: "
                              f"{late or 'none of three'} (the server answered {resyncs[0]} social resyncs)")

        # The player's own chat line comes back to the feed.
        text = "after the stall"
        press("t")
        chat, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Chat" in l, 30)
        if f.check(chat is not None, "the chat line opens"):
            xdotool("type", "--delay", "60", text)
            mark = lines.count()
            press("Return")
            shown, _ = lines.wait_for(lambda l: l.startswith("feed_chat ") and text in l, 30, mark)
            f.check(shown is not None, f"the player's chat line comes back to the feed: {shown!r}")
        if f.items:
            print(f"{len(f.items)} checks failed")
            return 1
        print("stall checks passed")
        return 0
    finally:
        if client is not None:
            client.proc.send_signal(signal.SIGCONT)
            client.stop()
            shutil.copy2(os.path.join(work, "stall.err"), os.path.join(a.out_dir, "stall_eye.err"))
        server.terminate()
        try:
            server.wait(20)
        except subprocess.TimeoutExpired:
            server.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
