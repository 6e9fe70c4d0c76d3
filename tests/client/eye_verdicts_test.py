#!/usr/bin/env python3
"""The windowed checks' verdicts on the figures they measure, fed figures
that a faulty client would give: each must fail on its fault, and pass
only where the client's own report excuses what the picture lacks."""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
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
    # A stream spawned that is never held nor lands: a client that never
    # steps a drop, whatever its frames were offered.
    STREAM = [(6000, 0, 9000, 500), (6060, 0, 9250, 500)]
    # Drops held in every second but none landing: none stepped to the ground.
    UNLANDED = [(6000, 30, 90000, 4000), (6060, 30, 91600, 4000)]
    # The pictures' frames: weather offers paying for 20 drops each (40 us
    # at 2 us a drop), fewer than stepping would hold; offers paying for
    # thousands; and lines without the rain's figures.
    SLOW = ["renderer_trace rain_instances=11 rain_offered_us=40 rain_planned=20 rain_reserved_us=40"] * 4
    AMPLE = ["renderer_trace rain_instances=11 rain_offered_us=1900 rain_planned=100 rain_reserved_us=30"] * 4
    UNFIGURED = ["renderer_trace rain_instances=11 weather_offered_us=40"] * 4

    def test_verdicts(self):
        enough = players_eye.RAIN_ROWS
        streaks = players_eye.RAIN_STREAKS
        slow, ample = self.SLOW, self.AMPLE
        # (best, empty, most rows, shed, may shed, weather, frames, passes)
        rows = [
            ((streaks, enough), [], enough, False, False, (), (), True),  # drawn and shown
            ((streaks + 30, 90), [], 90, True, True, (), (), True),
            # Drawn but not shown, whatever the weather says.
            ((0, 80), [(80, 0)] * 6, 80, False, True, (), (), False),
            ((0, 80), [(80, 0)] * 6, 80, False, True, self.CUT, slow, False),
            # Kept under the rows that show while not shedding: the budget
            # fault, quiet or busy.
            (None, [], enough - 1, False, False, (), (), False),
            (None, [], 0, False, True, (), (), False),
            (None, [], 11, False, True, self.STEPPED, slow, False),
            (None, [], 11, False, True, self.FEW, slow, False),
            (None, [], 11, False, True, self.QUARTER, slow, False),
            (None, [], 11, False, True, self.CUT[:1], slow, False),
            (None, [], 0, False, True, self.TRICKLE, slow, False),
            (None, [], 0, False, True, [(6000, 0, 9000, 500), (6060, 0, 9000, 500)], slow, False),
            (None, [], 0, False, True, [(6060, 0, 9000, 500), (6060, 0, 9400, 500)], slow, False),
            # Never stepped: no drop held in some second, or none landing.
            (None, [], 0, False, True, self.STREAM, (), False),
            (None, [], 0, False, True, self.STREAM, slow, False),
            (None, [], 11, False, True, self.UNLANDED, slow, False),
            (None, [], 11, False, True, [(6000, 9, 90000, 4000), (6060, 0, 91600, 4030), (6120, 12, 93210, 4055)],
             slow, False),
            # Cut while the frames' weather offers paid for every drop
            # stepping would hold, or said nothing of it: time to spare.
            (None, [], 11, False, True, self.CUT, ample, False),
            (None, [], 11, False, True, self.CUT, (), False),
            (None, [], 11, False, True, self.CUT, self.UNFIGURED, False),
            (None, [], 11, False, True, self.CUT, slow[:2] + ample[:2], False),
            (None, [], 11, False, True, self.CUT, slow[:2], False),
            # Shed under the run's own load: the client's limit.
            (None, [], 0, True, True, (), (), True),
            # Drop stepping out of time under the run's own load: the
            # device's limit at any render scale.
            (None, [], 11, False, True, self.CUT, slow, True),
            (None, [], 40, False, True, self.MEASURED, slow, True),
            (None, [], 11, False, True, self.UNDER_QUARTER, slow, True),
            (None, [], 11, False, True, self.CUT, slow[:3] + ample[:2], True),
            # Shed, or stepping out of time, with nothing else loading the
            # machine: a quiet run must see its rain.
            (None, [], 0, True, False, (), (), False),
            (None, [], 11, False, False, self.CUT, slow, False),
            (None, [], 40, False, False, self.MEASURED, slow, False),
        ]
        for best, empty, most, shed, may_shed, weather, frames, passes in rows:
            ok, figure = players_eye.rain_verdict(best, empty, most, 30, shed, may_shed, weather, frames)
            self.assertEqual(ok, passes, f"{best}, {empty}, {most} rows, shed {shed}, may shed {may_shed}, "
                                         f"weather {weather}, frames {frames}: {figure}")

    def test_a_thin_rain_names_its_rows(self):
        ok, figure = players_eye.rain_verdict(None, [], 12, 30, False, True)
        self.assertFalse(ok)
        self.assertIn("at most 12 rain rows", figure)

    def test_a_cut_names_what_the_weather_spawned_held_and_landed(self):
        cut, figure = players_eye.weather_cut(self.CUT, self.SLOW)
        self.assertTrue(cut)
        self.assertIn("spawned 4800 drops in 180 ticks", figure)
        self.assertIn("held [9, 27, 12, 36]", figure)
        self.assertIn("landed 90 (2%", figure)
        self.assertIn("4 of 4 frames' weather offers paid for fewer than the 320 drops", figure)

    def test_a_frames_offer_is_the_drops_it_pays_for(self):
        self.assertEqual(players_eye.drops_offered(self.SLOW[0]), 20)
        self.assertAlmostEqual(players_eye.drops_offered(self.AMPLE[0]), 1900 * 100 / 30)
        for line in [self.UNFIGURED[0], "renderer_trace rain_offered_us=40 rain_planned=0 rain_reserved_us=0",
                     "renderer_trace rain_offered_us=40 rain_planned=x rain_reserved_us=4"]:
            self.assertIsNone(players_eye.drops_offered(line), line)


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
    # The burst's own figures (emitted, dropped, allowed, time_us): all of
    # it thrown with time to spare; thinned to a quarter; dropped while the
    # budget paid for more than the burst and the tick's time lasted; and
    # dropped with the frames' offer paying for 1 particle, or the tick's
    # spawn time gone: no time for it. `dropped` counts only what the
    # budget refused.
    THROWN = (44, 0, 300, 5000)
    QUARTER = (11, 33, 11, 5000)
    DROPPED_WITH_TIME = (0, 44, 300, 5000)
    NO_TIME = (2, 43, 1, 1996)
    TIME_GONE = (0, 44, 300, 0)
    NEVER_PAID = (0, 44, 0, 1)

    def test_verdicts(self):
        shown = players_eye.BURST_PIXELS
        seen = players_eye.BURST_SEEN_PARTICLES
        most = players_eye.BURST_PARTICLES // 2 + 1
        # (pixels new, its own figures, shed, (passed, excused)), the same
        # in a run under load and in a quiet one
        rows = [
            ([0, shown, 40, 0], self.THROWN, False, (True, False)),  # shown
            ([0, shown, 40, 0], self.QUARTER, True, (True, False)),
            # Pixels its own bursts threw no particle for (a bot walking
            # by, a view moved a few pixels beside one particle of debris):
            # not the burst.
            ([0, shown, 40, 0], self.DROPPED_WITH_TIME, False, (False, False)),
            ([4262] * 4, (1, 0, 300, 5000), False, (False, False)),
            ([4262] * 4, (seen - 1, 0, 300, 5000), False, (False, False)),
            ([4262] * 4, None, False, (False, False)),
            # Neither flash nor particles, the burst's own figures missing
            # (the drops counted were every particle's, the bots' debris
            # among them): no excuse, loaded or not.
            ([0, 12, 40, 0], None, False, (False, False)),
            ([0, 12, 40, 0], None, True, (False, False)),
            # A burst never emitted (beyond the view, or never asked for)
            # drops nothing of its own: the fault.
            ([21, 21, 21, 21], None, False, (False, False)),
            ([21, 21, 21, 21], (0, 0, 300, 5000), False, (False, False)),
            # Its own drops, but the budget had time: the fault.
            ([0, 12, 40, 0], (21, 23, 300, 5000), False, (False, False)),
            ([0, 12, 40, 0], self.DROPPED_WITH_TIME, False, (False, False)),
            ([0, 12, 40, 0], (44 - most + 1, most - 1, 1, 5000), False, (False, False)),
            # Neither flash nor particles, one of its own dropped: the fault.
            ([0, 12, 40, 0], (43, 1, 1, 5000), False, (False, False)),
            ([0, 12, 40, 0], self.THROWN, False, (False, False)),
            # It threw at least the seen count of its own and nothing shows:
            # a client that emits and never draws, whatever the budget
            # paid for.
            ([], (44, 44, 43, 1), False, (False, False)),
            ([], (20, 24, 10, 1), False, (False, False)),
            ([0, 12, 40, 0], (21, 23, 10, 5000), False, (False, False)),
            ([0, 12, 40, 0], (seen, 44 - seen, 10, 5000), True, (False, False)),
            # Shed (density 0): none of its own emitted and a budget paying
            # for none; shed while it threw all of it, no excuse.
            ([0, 12, 40, 0], (0, 0, 0, 5000), True, (False, True)),
            ([0, 12, 40, 0], (0, 0, 0, 5000), False, (False, False)),
            ([0, 12, 40, 0], self.THROWN, True, (False, False)),
        ]
        for loaded in (True, False):
            for fire, own, shed, verdict in rows:
                self.assertEqual(players_eye.burst_verdict(fire, own, shed, loaded), verdict,
                                 f"{fire}, its own figures {own}, shed {shed}, loaded {loaded}")

    def test_a_budget_without_time_is_excused_only_under_load(self):
        shown = players_eye.BURST_PIXELS
        seen = players_eye.BURST_SEEN_PARTICLES
        # Dropped by a budget without time for it: thrown again, and
        # excused in a run under load; on a quiet machine a budget that
        # never paid for the burst is the fault.
        for fire, own in [([shown] * 4, self.NO_TIME), ([0, 12, 40, 0], self.NO_TIME),
                          ([0, 12, 40, 0], (seen - 1, 44 - seen + 1, 10, 5000)),
                          ([0, 12, 40, 0], self.TIME_GONE), ([], self.NEVER_PAID)]:
            self.assertEqual(players_eye.burst_verdict(fire, own, False, True), (False, True), f"{fire}, {own}")
            self.assertEqual(players_eye.burst_verdict(fire, own, False, False), (False, False), f"{fire}, {own}")
            self.assertTrue(players_eye.burst_shed_by_client(own, False), own)

    def test_its_own_figures_come_from_its_own_line_whole(self):
        line = "event_particles id=burst emitted=2 dropped=43 allowed=1 time_us=1996"
        self.assertEqual(players_eye.burst_emission(line), (2, 43, 1, 1996))
        for broken in [None, "event_particles id=burst emitted=2 dropped=43 allowed=1",
                       "event_particles id=burst emitted=2 dropped=? allowed=1 time_us=1996"]:
            self.assertIsNone(players_eye.burst_emission(broken), broken)
        # The line written with the burst's mod_effect line, not another
        # event's, nor any after the next event's.
        lines = FakeLines([
            "event_particles id=burst emitted=44 dropped=0 allowed=300 time_us=900",
            "mod_effect id=burst actor=1 target=0 weapon=Grenade sound=false text=",
            "particle_stats live=3 emitted=90 dropped=23",
            line,
            "mod_effect id=burst actor=1 target=0 weapon=Grenade sound=false text=",
            "mod_effect id=hit actor=1 target=0 weapon=Grenade sound=false text=",
            "event_particles id=burst emitted=44 dropped=0 allowed=300 time_us=900",
        ])
        self.assertEqual(players_eye.own_particles(lines, 1), line)
        self.assertIsNone(players_eye.own_particles(lines, 4))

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

    def test_thrown_again_only_on_its_own_figures(self):
        most = players_eye.BURST_PARTICLES // 2 + 1
        # (its own figures, shed, thrown again): a quiet run throws again
        # too, but passes only on a burst it sees or one without time.
        for own, shed, again in [((0, most, 300, 5000), False, True), ((1, most - 1, 300, 5000), False, False),
                                 ((0, 0, 0, 5000), True, True), ((44, 0, 300, 5000), True, False),
                                 ((0, 0, 0, 5000), False, False), (None, True, False), (None, False, False),
                                 # A cold start's probe at a density that asks
                                 # for fewer than half: none of its own thrown.
                                 ((0, 21, 1, 1307), False, True)]:
            self.assertEqual(players_eye.burst_shed_by_client(own, shed), again, f"{own}, shed {shed}")


class LoadedByOthers(unittest.TestCase):
    def test_the_runs_own_processes_are_left_out(self):
        tick = os.sysconf("SC_CLK_TCK")
        # Two seconds in which the machine kept 4 cores busy: the run's own
        # three processes (one started between the samples) took 3.4 cores'
        # worth of it, other work 0.6.
        before = (10.0, 1000, {1: 100, 2: 50})
        after = (12.0, 1000 + 8 * tick, {1: 100 + 4 * tick, 2: 50 + 2 * tick, 3: tick * 4 // 5})
        self.assertAlmostEqual(players_eye.cores_of_others(before, after), 0.6, places=2)
        self.assertEqual(players_eye.cores_of_others(before, (12.0, 1000, {1: 100 + 4 * tick})), 0.0)
        self.assertIsNone(players_eye.cores_of_others(None, after))
        self.assertIsNone(players_eye.cores_of_others(after, before))
        half = players_eye.OTHERS_SHARE * players_eye.cores()
        self.assertTrue(players_eye.loaded_by_others(half))
        self.assertFalse(players_eye.loaded_by_others(half * 0.99))

    def test_the_runs_own_load_counts_only_while_it_runs(self):
        p = FakePlayer([])
        p.spinners = object()
        self.assertTrue(players_eye.may_shed_here(p))
        # Paused for the pictures, with no figure of other work: no excuse.
        self.assertFalse(players_eye.may_shed_here(p, paused=True))
        p.spinners = None
        self.assertFalse(players_eye.may_shed_here(p))

    def test_the_run_is_itself_below_it_and_its_display_server(self):
        # A parent starting a display server and the run beside it, as the
        # virtual display does, and something else of its own.
        work = tempfile.mkdtemp()
        try:
            os.symlink(shutil.which("sleep"), os.path.join(work, "Xvfb"))
            parent = subprocess.Popen(["sh", "-c", f"'{work}/Xvfb' 30 & sleep 30 & sh -c 'sleep 30' & wait"])
            kids = []
            grandchildren = []
            try:
                # Until each has started what it runs (a forked shell is
                # named "sh" until it starts its program); a safety net of
                # a minute for a loaded machine.
                for _ in range(1200):
                    kids = self.children(parent.pid)
                    run = [k for k in kids if self.name(k) == "sh"]
                    grandchildren = self.children(run[0]) if len(run) == 1 else []
                    if sorted(map(self.name, kids)) == ["Xvfb", "sh", "sleep"] and \
                            [self.name(k) for k in grandchildren] == ["sleep"]:
                        break
                    time.sleep(0.05)
                run = next(k for k in kids if self.name(k) == "sh")
                display = next(k for k in kids if self.name(k) == "Xvfb")
                other = next(k for k in kids if self.name(k) == "sleep")
                own = players_eye.own_processes(run, parent.pid)
                self.assertEqual(own, {run, display, *grandchildren})
                self.assertNotIn(other, own)
                self.assertNotIn(parent.pid, own)
            finally:
                for k in grandchildren + kids:
                    try:
                        os.kill(k, 9)
                    except ProcessLookupError:
                        pass
                parent.kill()
                parent.wait()
        finally:
            shutil.rmtree(work)

    @staticmethod
    def name(pid):
        try:
            with open(f"/proc/{pid}/stat") as f:
                text = f.read()
        except OSError:
            return None
        return text[text.index("(") + 1:text.rindex(")")]

    @staticmethod
    def children(pid):
        out = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        text = f.read()
                except OSError:
                    continue
                if int(text[text.rindex(")") + 2:].split()[1]) == pid:
                    out.append(int(entry))
        return out


if __name__ == "__main__":
    unittest.main()
