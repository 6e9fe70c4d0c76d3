#!/usr/bin/env python3
"""The windowed checks' verdicts on the figures they measure, fed figures
that a faulty client would give: each must fail on its fault, and pass
only where the client's own report excuses what the picture lacks."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import players_eye  # noqa: E402
import replay_eye  # noqa: E402


class ReplaySpeed(unittest.TestCase):
    def test_verdicts(self):
        # (speed, played s, wall s, given up s or None, passes)
        rows = [
            (1.0, 15.0, 15.0, 0.0, True),  # on time
            (2.0, 27.5, 15.0, None, True),  # 0.917 of 2x: within 10 %
            (1.0, 12.0, 15.0, 0.001, False),  # 0.8x, behind_ms rose 1 ms
            (2.0, 24.0, 15.0, 0.001, False),  # the same at 2x
            (1.0, 12.0, 15.0, None, False),  # 0.8x, nothing reported
            (1.0, 12.0, 15.0, 0.0, False),  # 0.8x, behind_ms did not rise
            (1.0, 12.0, 15.0, 2.9, True),  # 0.8x, and 2.9 s given up: 14.9 of 15
            (2.0, 18.0, 15.0, 11.5, True),  # 1.2x, and 11.5 s given up: 29.5 of 30
            (2.0, 18.0, 15.0, 8.0, False),  # given up too little for the shortfall
            (1.0, 16.8, 15.0, 0.0, False),  # too fast
            (1.0, 12.0, 0.0, 3.0, False),  # no wall time
        ]
        for speed, played, wall, behind, passes in rows:
            ok, figure = replay_eye.speed_verdict(speed, played, wall, behind)
            self.assertEqual(ok, passes, f"{speed}x {played} s in {wall} s, gave up {behind}: {figure}")

    def test_a_failure_gives_both_figures(self):
        ok, figure = replay_eye.speed_verdict(1.0, 12.0, 15.0, 0.001)
        self.assertFalse(ok)
        self.assertIn("12.00 s played", figure)
        self.assertIn("given up 0.001 s", figure)
        self.assertIn("15.00 s asked for", figure)


class Rain(unittest.TestCase):
    def test_verdicts(self):
        enough = players_eye.RAIN_ROWS
        streaks = players_eye.RAIN_STREAKS
        # (best, empty, most rows, shed, may shed, passes)
        rows = [
            ((streaks, enough), [], enough, False, False, True),  # drawn and shown
            ((streaks + 30, 90), [], 90, True, True, True),
            # Drawn but not shown.
            ((0, 80), [(80, 0)] * 6, 80, False, True, False),
            # Kept under the rows that show while not shedding: the budget
            # fault, quiet or busy.
            (None, [], enough - 1, False, False, False),
            (None, [], 0, False, True, False),
            # Shed under the run's own load: the client's limit.
            (None, [], 0, True, True, True),
            # Shed with nothing else loading the machine: a quiet run must
            # see its rain.
            (None, [], 0, True, False, False),
        ]
        for best, empty, most, shed, may_shed, passes in rows:
            ok, figure = players_eye.rain_verdict(best, empty, most, 30, shed, may_shed)
            self.assertEqual(ok, passes, f"{best}, {empty}, {most} rows, shed {shed}, may shed {may_shed}: {figure}")

    def test_a_thin_rain_names_its_rows(self):
        ok, figure = players_eye.rain_verdict(None, [], 12, 30, False, True)
        self.assertFalse(ok)
        self.assertIn("at most 12 rain rows", figure)


class Burst(unittest.TestCase):
    def test_verdicts(self):
        shown = players_eye.BURST_PIXELS
        most = players_eye.BURST_PARTICLES // 2 + 1
        # (pixels changed, dropped in its seconds, shed, may shed, (passed, excused))
        rows = [
            ([0, shown, 40, 0], 0, False, False, (True, False)),  # shown
            # Neither flash nor particles, one unrelated drop: the fault.
            ([0, 12, 40, 0], 1, False, True, (False, False)),
            ([0, 12, 40, 0], 0, False, False, (False, False)),
            ([0, 12, 40, 0], most - 1, False, True, (False, False)),
            # Most of its own particles dropped: thrown again.
            ([0, 12, 40, 0], most, False, False, (False, True)),
            # Shed under the run's own load, but not in a quiet run.
            ([0, 12, 40, 0], 0, True, True, (False, True)),
            ([0, 12, 40, 0], 0, True, False, (False, False)),
        ]
        for fire, dropped, shed, may_shed, verdict in rows:
            self.assertEqual(players_eye.burst_verdict(fire, dropped, shed, may_shed), verdict,
                             f"{fire}, {dropped} dropped, shed {shed}, may shed {may_shed}")


if __name__ == "__main__":
    unittest.main()
