#!/usr/bin/env python3
"""The windowed checks' verdicts on the figures they measure, fed figures
that a faulty client would give: each must fail on its fault, and pass
only where the client's own report excuses what the picture lacks."""

import os
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import players_eye  # noqa: E402
import replay_eye  # noqa: E402
from screen_picture import Picture  # noqa: E402


class ReplaySpeed(unittest.TestCase):
    def test_verdicts(self):
        # (speed, played s, wall s, given up s or None, ticks or None, passes)
        rows = [
            (1.0, 15.0, 15.0, 0.0, 900, True),  # on time
            (2.0, 27.5, 15.0, None, 1650, True),  # 0.917 of 2x: within 10 %
            (1.0, 12.0, 15.0, 0.001, 720, False),  # 0.8x, behind_ms rose 1 ms
            (2.0, 24.0, 15.0, 0.001, 1440, False),  # the same at 2x
            (1.0, 12.0, 15.0, None, 720, False),  # 0.8x, nothing reported
            (1.0, 12.0, 15.0, 0.0, 720, False),  # 0.8x, behind_ms did not rise
            (1.0, 12.0, 15.0, 2.9, 720, True),  # 0.8x, and 2.9 s given up: 14.9 of 15
            (2.0, 18.0, 15.0, 11.5, 1080, True),  # 1.2x, and 11.5 s given up: 29.5 of 30
            (2.0, 18.0, 15.0, 8.0, 1080, False),  # given up too little for the shortfall
            (1.0, 16.8, 15.0, 0.0, 1008, False),  # too fast
            (1.0, 12.0, 0.0, 3.0, 720, False),  # no wall time
            # Stuck for good: all it was asked given up, nothing played.
            (1.0, 0.0, 15.0, 14.9, None, False),
            (1.0, 0.0, 15.0, 14.9, 0, False),
            (2.0, 0.05, 15.0, 29.5, 3, False),
            # Half of what was asked is the least a slow device still plays.
            (1.0, 7.4, 15.0, 7.6, 444, False),
            (1.0, 7.6, 15.0, 7.4, 456, True),
            (2.0, 14.9, 15.0, 15.1, 894, False),
            # The ticks must follow the position, on time or behind; a
            # recording that dropped a fifth of its ticks still plays.
            (1.0, 12.0, 15.0, 2.9, 576, True),
            (1.0, 12.0, 15.0, 2.9, 361, True),
            (1.0, 12.0, 15.0, 2.9, 359, False),
            (1.0, 12.0, 15.0, 2.9, 0, False),
            (1.0, 12.0, 15.0, 2.9, None, False),
            (1.0, 15.0, 15.0, 0.0, 0, False),
            (2.0, 30.0, 15.0, 0.0, 899, False),
        ]
        for speed, played, wall, behind, ticks, passes in rows:
            ok, figure = replay_eye.speed_verdict(speed, played, wall, behind, ticks)
            self.assertEqual(ok, passes, f"{speed}x {played} s in {wall} s, gave up {behind}, {ticks} ticks: {figure}")

    def test_a_failure_gives_both_figures(self):
        ok, figure = replay_eye.speed_verdict(1.0, 12.0, 15.0, 0.001, 720)
        self.assertFalse(ok)
        self.assertIn("12.00 s played", figure)
        self.assertIn("given up 0.001 s", figure)
        self.assertIn("15.00 s asked for", figure)

    def test_a_replay_that_stands_still_is_not_a_slow_device(self):
        ok, figure = replay_eye.speed_verdict(1.0, 0.0, 15.0, 14.9, 0)
        self.assertFalse(ok)
        self.assertIn("stands still", figure)
        self.assertNotIn("cannot keep up, and says", figure)


class Rain(unittest.TestCase):
    # weather_stats (tick, live, emitted, impacts) over the pictures'
    # seconds. Drop stepping out of time, as a loaded machine reported it:
    # emitted rising by about 1,600 a second (27 a tick) while live stays
    # at 9 to 36 and hardly any land.
    CUT = [(6000, 9, 90000, 4000), (6060, 27, 91600, 4030), (6120, 12, 93210, 4055), (6180, 36, 94800, 4090)]
    # Measured here on a loaded machine: 6.6 a tick spawned, 4 % landed.
    MEASURED = [(2429, 10, 1650, 32), (3511, 117, 8319, 357), (4112, 118, 13315, 577), (5132, 47, 19486, 788)]
    # Every drop stepped: nearly all land, some 700 held.
    STEPPED = [(6000, 690, 90000, 88000), (6060, 720, 91600, 89590), (6120, 705, 93210, 91200)]
    # Thin with time to spare: few spawned, each landing.
    FEW = [(6000, 30, 9000, 8950), (6060, 24, 9090, 9040), (6120, 27, 9170, 9130)]
    # A quarter landed, and just under.
    QUARTER = [(6000, 40, 90000, 4000), (6060, 40, 91600, 4400)]
    UNDER_QUARTER = [(6000, 40, 90000, 4000), (6060, 40, 91600, 4399)]
    # None landed of a trickle: stepped, 249 drops in 60 ticks would hold
    # 49.8 for their 12 ticks, too few to draw rain, so their loss is not
    # why it is thin; 250 would hold the 50 rows that show.
    TRICKLE = [(6000, 0, 9000, 500), (6060, 0, 9249, 500)]
    STREAM = [(6000, 0, 9000, 500), (6060, 0, 9250, 500)]

    def test_verdicts(self):
        enough = players_eye.RAIN_ROWS
        streaks = players_eye.RAIN_STREAKS
        # (best, empty, most rows, shed, may shed, weather, passes)
        rows = [
            ((streaks, enough), [], enough, False, False, (), True),  # drawn and shown
            ((streaks + 30, 90), [], 90, True, True, (), True),
            # Drawn but not shown, whatever the weather says.
            ((0, 80), [(80, 0)] * 6, 80, False, True, (), False),
            ((0, 80), [(80, 0)] * 6, 80, False, True, self.CUT, False),
            # Kept under the rows that show while not shedding: the budget
            # fault, quiet or busy.
            (None, [], enough - 1, False, False, (), False),
            (None, [], 0, False, True, (), False),
            (None, [], 11, False, True, self.STEPPED, False),
            (None, [], 11, False, True, self.FEW, False),
            (None, [], 11, False, True, self.QUARTER, False),
            (None, [], 11, False, True, self.CUT[:1], False),
            (None, [], 0, False, True, self.TRICKLE, False),
            (None, [], 0, False, True, [(6000, 0, 9000, 500), (6060, 0, 9000, 500)], False),
            (None, [], 0, False, True, [(6060, 0, 9000, 500), (6060, 0, 9400, 500)], False),
            # Shed under the run's own load: the client's limit.
            (None, [], 0, True, True, (), True),
            # Drop stepping out of time under the run's own load: the
            # device's limit at any render scale.
            (None, [], 11, False, True, self.CUT, True),
            (None, [], 40, False, True, self.MEASURED, True),
            (None, [], 11, False, True, self.UNDER_QUARTER, True),
            (None, [], 0, False, True, self.STREAM, True),
            # Shed, or stepping out of time, with nothing else loading the
            # machine: a quiet run must see its rain.
            (None, [], 0, True, False, (), False),
            (None, [], 11, False, False, self.CUT, False),
            (None, [], 40, False, False, self.MEASURED, False),
        ]
        for best, empty, most, shed, may_shed, weather, passes in rows:
            ok, figure = players_eye.rain_verdict(best, empty, most, 30, shed, may_shed, weather)
            self.assertEqual(ok, passes, f"{best}, {empty}, {most} rows, shed {shed}, may shed {may_shed}, "
                                         f"weather {weather}: {figure}")

    def test_a_thin_rain_names_its_rows(self):
        ok, figure = players_eye.rain_verdict(None, [], 12, 30, False, True)
        self.assertFalse(ok)
        self.assertIn("at most 12 rain rows", figure)

    def test_a_cut_names_what_the_weather_spawned_held_and_landed(self):
        cut, figure = players_eye.weather_cut(self.CUT)
        self.assertTrue(cut)
        self.assertIn("spawned 4800 drops in 180 ticks", figure)
        self.assertIn("held at most 36", figure)
        self.assertIn("landed 90 (2%", figure)


class FakeLines:
    def __init__(self, lines):
        self.lines = lines
        self.cond = threading.Condition()


class FakePlayer:
    def __init__(self, lines):
        self.lines = FakeLines(lines)

    def mark(self):
        return len(self.lines.lines)


class PicturesOwnSeconds(unittest.TestCase):
    """What the client said while a picture's frames were drawn, not what it
    says when the verdict is given."""

    LINES = [
        "weather_stats tick=100 live=5 emitted=1000 exterior=20 sheltered=3 impacts=40",
        "render_stats gpu_bytes=1 quality=0.500",
        "renderer_trace rain_instances=3",
        "weather_stats tick=160 live=9 emitted=2600 exterior=20 sheltered=3 impacts=50",
        "frame_stats fps=3",
        "weather_stats tick=220 live=700 emitted=4200 exterior=20 sheltered=3 impacts=1200",
        "render_stats gpu_bytes=1 quality=0.900",
        "weather_stats tick=280 live=720 emitted=5800 exterior=20 sheltered=3 impacts=2790",
    ]

    def test_the_shed_state_is_the_last_report_before_the_frames_end(self):
        p = FakePlayer(self.LINES)
        self.assertTrue(players_eye.effects_shed(p, 3))
        self.assertTrue(players_eye.effects_shed(p, 6))
        self.assertFalse(players_eye.effects_shed(p, 7))
        self.assertFalse(players_eye.effects_shed(p))
        self.assertFalse(players_eye.effects_shed(p, 1))

    def test_the_weather_seconds_open_with_the_line_before_the_pictures(self):
        lines = FakeLines(self.LINES)
        self.assertEqual(players_eye.weather_seconds(lines, 2, 5), [(100, 5, 1000, 40), (160, 9, 2600, 50)])
        self.assertEqual(players_eye.weather_seconds(lines, 4, 8),
                         [(160, 9, 2600, 50), (220, 700, 4200, 1200), (280, 720, 5800, 2790)])
        self.assertEqual(players_eye.weather_seconds(lines, 0, 1), [(100, 5, 1000, 40)])


class Burst(unittest.TestCase):
    def test_verdicts(self):
        shown = players_eye.BURST_PIXELS
        most = players_eye.BURST_PARTICLES // 2 + 1
        # (pixels new, emitted and dropped in its seconds, shed, may shed, (passed, excused))
        rows = [
            ([0, shown, 40, 0], 44, 0, False, False, (True, False)),  # shown
            ([0, shown, 40, 0], 3, most, True, True, (True, False)),
            # Pixels the client drew no particle for (a bot walking by): not the burst.
            ([0, shown, 40, 0], 0, 44, False, False, (False, False)),
            ([shown] * 4, 0, 44, False, True, (False, True)),
            # Neither flash nor particles, one unrelated drop: the fault.
            ([0, 12, 40, 0], 44, 1, False, True, (False, False)),
            ([0, 12, 40, 0], 44, 0, False, False, (False, False)),
            ([0, 12, 40, 0], 22, most - 1, False, True, (False, False)),
            # Drops in a quiet run, the bots' debris among them, never
            # excuse a burst that shows nothing: it must be seen.
            ([0, 12, 40, 0], 22, most - 1, False, False, (False, False)),
            ([0, 12, 40, 0], 0, most, False, False, (False, False)),
            ([0, 12, 40, 0], 0, players_eye.BURST_PARTICLES * 3, False, False, (False, False)),
            # Under load, drops covering most of it: thrown again.
            ([0, 12, 40, 0], 0, most, False, True, (False, True)),
            # Shed under load, but not in a quiet run.
            ([0, 12, 40, 0], 44, 0, True, True, (False, True)),
            ([0, 12, 40, 0], 44, 0, True, False, (False, False)),
        ]
        for fire, emitted, dropped, shed, may_shed, verdict in rows:
            self.assertEqual(players_eye.burst_verdict(fire, emitted, dropped, shed, may_shed), verdict,
                             f"{fire}, {emitted} emitted, {dropped} dropped, shed {shed}, may shed {may_shed}")

    def test_a_device_without_time_is_every_frame_offering_at_most_the_late_allowance(self):
        def trace(us):
            return f"renderer_trace prepare_us=150 submit_us=29772 weather_offered_us={us} weather_reserved_us=91"

        late = players_eye.LATE_WORK_US
        # (weather offered in each frame, (frames without time, frames), no time)
        rows = [
            ([1820, 1799, 1772, late], (4, 4), True),
            ([1820, 1799, late + 1], (2, 3), False),  # one frame had time of its own
            ([1820, 1799], (2, 2), False),  # too few frames to say
            ([], (0, 0), False),
        ]
        for offered, frames, no_time in rows:
            lines = [trace(us) for us in offered] + ["particle_stats live=0 emitted=9", None]
            self.assertEqual(players_eye.frames_without_time(lines), frames, offered)
            self.assertEqual(players_eye.device_without_time(frames), no_time, offered)

    def test_new_content_is_what_appeared_not_edges_moved(self):
        # A ground and sky split by a horizon, a box of fire colour on the
        # ground: the view moved 3 rows shows almost nothing new; the box,
        # and the same box with the view moved, shows itself.
        w, h = 60, 40

        def picture(horizon, box=None):
            rgb = bytearray()
            for y in range(h):
                for x in range(w):
                    if box and box[0] <= x < box[2] and box[1] <= y < box[3]:
                        rgb += bytes((220, 90, 20))
                    else:
                        rgb += bytes((70, 130, 50)) if y >= horizon else bytes((180, 190, 210))
            return Picture(w, h, bytes(rgb))

        clear = picture(20)
        whole = (0, 0, w, h)
        self.assertEqual(players_eye.new_content(picture(20), clear, whole), 0)
        self.assertEqual(players_eye.new_content(picture(17), clear, whole), 0)
        self.assertEqual(players_eye.new_content(picture(20, (10, 25, 20, 30)), clear, whole), 50)
        self.assertEqual(players_eye.new_content(picture(17, (10, 25, 20, 30)), clear, whole), 50)
        self.assertEqual(players_eye.new_content(picture(20, (10, 25, 20, 30)), clear, whole, (15, 0)), 25)
        # Moved further than the tolerance, the edge itself counts.
        self.assertGreater(players_eye.new_content(picture(20 - players_eye.SHIFT_PIXELS - 2), clear, whole), 0)

    def test_thrown_again_only_on_the_clients_own_report(self):
        most = players_eye.BURST_PARTICLES // 2 + 1
        # (dropped in its seconds, shed, thrown again): a quiet run throws
        # again too, but passes only on a burst it sees.
        for dropped, shed, again in [(most, False, True), (most - 1, False, False), (0, True, True),
                                     (0, False, False), (1, False, False)]:
            self.assertEqual(players_eye.burst_shed_by_client(dropped, shed), again, f"{dropped} dropped, shed {shed}")


if __name__ == "__main__":
    unittest.main()
