#!/usr/bin/env python3
"""What a player saves in a local match outlives it: scripts/run-local-match
itself is run (with the programs of the build tree), the player saves the
map from the menu with the keyboard and quits; the map file must still be
in the player's own profile once the script has ended, and the script must
have said where.

Usage (on a display of 1280 x 720 at 24 bits, as CTest runs it):
    scripts/virtual-display --screen 1280x720x24 python3 local_match_saves.py ROOT BUILD OUTDIR

Exits 0 when every check passes."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from players_eye import Failures, Lines, focus_window, press, save, wait_second_line  # noqa: E402
from screen_picture import grab_screen  # noqa: E402


def ui_numbers(line):
    return {k: int(v) for k, v in re.findall(r"\b(selected|entries)=(\d+)", line)}


def move_to(lines, at, row):
    """Presses Down until the menu's selected row is `row`; the index of the
    line that shows it, or None."""
    line, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Menu" in l)
    if line is None:
        return None
    for _ in range(ui_numbers(line)["entries"]):
        if ui_numbers(line)["selected"] == row:
            return at
        press("Down")
        line, at = wait_second_line(lines, "ui_stats", at + 1, lambda l: "screen=Menu" in l)
        if line is None:
            return None
    return at if ui_numbers(line)["selected"] == row else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("build")
    parser.add_argument("out_dir")
    a = parser.parse_args()
    os.makedirs(a.out_dir, exist_ok=True)
    f = Failures()
    home = tempfile.mkdtemp(prefix="local_match_saves")
    env = dict(os.environ)
    for name in ("TOVEK_PROFILE", "TOVEK_SETTINGS", "LOCALAPPDATA"):
        env.pop(name, None)
    # The player's own data folder, as the client finds it.
    env["XDG_DATA_HOME"] = os.path.join(home, "data")
    env["TOVEK_LOCAL_MATCH_BUILD"] = a.build
    maps = os.path.join(home, "data", "Tovek", "maps")
    script = subprocess.Popen([os.path.join(a.root, "scripts", "run-local-match"), "--diagnostics", "--run-for", "300"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    lines = Lines(script.stderr, os.path.join(a.out_dir, "local_match_saves.err"))
    try:
        said, _ = lines.wait_for(lambda l: l.startswith("replays and maps you save are kept in "), 120)
        f.check(said is not None and maps in said, f"the script says where saves are kept: {said}")
        playing, at = lines.wait_for(lambda l: l.startswith("playing session="), 120)
        if not f.check(playing is not None, "the local match plays"):
            return 1
        focus_window()
        # The first-run hint, then the Team screen; Escape opens the menu.
        hint, at = wait_second_line(lines, "help_stats", at)
        if hint is not None and "introduction=true" in hint:
            press("Escape")
            hint, at = wait_second_line(lines, "help_stats", at, lambda l: "introduction=false" in l)
        team, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Team" in l)
        f.check(team is not None, "the Team screen opens on joining")
        # A team and a weapon, as a player would choose them, then the menu.
        press("Return")
        weapon, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Weapon" in l)
        f.check(weapon is not None, "a team accepted, the Weapon screen follows")
        press("Return")
        game, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Game" in l)
        f.check(game is not None, "a weapon accepted, the game screen shows")
        press("Escape")
        menu, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=Menu" in l)
        if not f.check(menu is not None, "Escape opens the menu"):
            return 1
        # "Save map" is third from the end, before "Leave server" and "Quit".
        entries = ui_numbers(menu)["entries"]
        at = move_to(lines, at, entries - 3)
        if not f.check(at is not None, "the menu reaches Save map"):
            return 1
        press("Return")
        screen, at = wait_second_line(lines, "ui_stats", at, lambda l: "screen=MapExport" in l)
        if not f.check(screen is not None, "Save map opens its screen"):
            return 1
        press("Return")
        # The export runs in the time frames leave it: the once-a-second
        # lines are the moments to look for the file (the count of them is a
        # safety net for a client that never saves, never the pass test).
        files = []
        for _ in range(400):
            line, at = wait_second_line(lines, "ui_stats", at + 1)
            files = sorted(n for n in os.listdir(maps) if n.endswith(".tmap")) if os.path.isdir(maps) else []
            if files or line is None:
                break
        save(grab_screen(), a.out_dir, "local_match_map_saved")
        f.check(len(files) == 1, f"the map is saved in the player's own map folder: {files}")
        # Back to the menu and Quit.
        press("Escape")
        at = move_to(lines, at, entries - 1)
        if not f.check(at is not None, "the menu reaches Quit"):
            return 1
        press("Return")
        try:
            status = script.wait(120)
        except subprocess.TimeoutExpired:
            status = None
        f.check(status == 0, f"the script ends with the client: status {status}")
        lines.thread.join(10)
        after = sorted(n for n in os.listdir(maps) if n.endswith(".tmap")) if os.path.isdir(maps) else []
        f.check(len(after) == 1, f"the saved map outlives the match in the player's own map folder: {after}")
        listed = [l for l in lines.lines if l and l.strip() in (os.path.join(maps, n) for n in after)]
        f.check(len(listed) == 1, f"the script lists the kept map at exit: {listed}")
        if f.items:
            print(f"{len(f.items)} checks failed")
            return 1
        print("local match saves checks passed")
        return 0
    finally:
        if script.poll() is None:
            script.terminate()
            try:
                script.wait(20)
            except subprocess.TimeoutExpired:
                script.kill()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
