"""Music under Wine: MIDI files played by Wine's own MCI sequencer into the emulated sequencer device,
whose log gives the time of every note. The programs record what the music elements said into a file of
doubles; the notes must come at the file's times, and the pause, the seek, the end and the loop must show
in both. The CD elements run against MCI's answers on a machine with no CD drive."""
import struct
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import kwine  # noqa: E402
import sequencer  # noqa: E402

# Note times are compared with the file's within tens of milliseconds: alone, on a quiet machine.
RUN_ALONE = True

# Four notes: (start, length, key) in milliseconds; the music is 1.9 s long.
TUNE = [(0, 200, 60), (500, 200, 62), (1000, 200, 64), (1500, 400, 65)]
TUNE_LENGTH = 1.9
MARKER_KEY = 90  # the note of the marker music, played to show when the program saw the end
TOLERANCE_MS = 40

HEADER = """language en id=9 codepage=1252
number i = 0
music tune = file "tune.mid"
music riff = file "tune.rmi"
music marker = file "marker.mid"
function main "Music"
  in
    command_line
  out
    return_code
  do
    write_file_name "trace.bin"
"""

# Records the position and whether music plays, every tick until the music has ended (at most 600
# ticks), then plays the marker.
FOLLOW_TO_END = """@i 0
while while_cond=(and (music_playing) (< @i 600))
  while_body
    @i (+ @i 1)
    file_double (music_position)
    wait
file_double -1
music_play @marker
wait 0.5
music_stop"""


def until_position(seconds):
    """Waits tick by tick (at most 600 ticks) until the music has reached seconds."""
    return f"""@i 0
while while_cond=(and (< (music_position) {seconds}) (< @i 600))
  while_body
    @i (+ @i 1)
    wait
"""


def read_trace(folder):
    data = (Path(folder) / "trace.bin").read_bytes()
    return list(struct.unpack(f"<{len(data) // 8}d", data))


class Music(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp_dir = kwine.TempDir()
        cls.tmp = cls.tmp_dir.__enter__()
        cls.bench = sequencer.Bench(cls.tmp)
        tune = sequencer.midi_file(TUNE)
        (cls.tmp / "tune.mid").write_bytes(tune)
        (cls.tmp / "tune.rmi").write_bytes(sequencer.riff_midi_file(tune))
        (cls.tmp / "marker.mid").write_bytes(sequencer.midi_file([(0, 100, MARKER_KEY)]))

    @classmethod
    def tearDownClass(cls):
        cls.tmp_dir.__exit__(None, None, None)

    def play(self, name, body, timeout=60):
        exe = kwine.build_main(self.tmp, name, HEADER, body)
        result, events = self.bench.run(exe, timeout=timeout)
        self.assertFalse(result.timed_out, f"{name} did not end")
        self.assertEqual(result.code, 0, name)
        left = list(kwine.PREFIX.glob("drive_c/users/*/Temp/kvx*.tmp"))
        self.assertEqual(left, [], "the music's temporary files are removed")
        return read_trace(self.tmp), events

    def tune_notes(self, events):
        return [(t, k) for t, k in sequencer.note_ons(events) if k != MARKER_KEY]

    def marker_time(self, events):
        times = [t for t, k in sequencer.note_ons(events) if k == MARKER_KEY]
        self.assertTrue(times, "the marker did not play")
        return times[0]

    def assert_intervals(self, notes, expected_starts):
        """The notes' times from the first, against the expected starts (ms)."""
        self.assertEqual(len(notes), len(expected_starts), notes)
        first = notes[0][0]
        for (t, key), start in zip(notes, expected_starts):
            self.assertLess(abs((t - first) - start), TOLERANCE_MS, f"key {key}: {t - first:.1f} ms, not {start}")

    def test_notes_come_at_the_files_times_and_the_end_is_seen(self):
        for name in ("tune", "riff"):
            with self.subTest(name):
                trace, events = self.play(f"times_{name}", f"""music_play @{name}
file_double (music_length)
{FOLLOW_TO_END}""")
                self.assertAlmostEqual(trace[0], TUNE_LENGTH, places=2)
                notes = self.tune_notes(events)
                self.assertEqual([k for _, k in notes], [k for _, _, k in TUNE])
                self.assert_intervals(notes, [s for s, _, _ in TUNE])
                # Each note lasts as long as the file says.
                offs = dict((k, t) for t, k in sequencer.note_offs(events))
                for (t, key), (_, length, _) in zip(notes, TUNE):
                    self.assertLess(abs(offs[key] - t - length), TOLERANCE_MS, key)
                # The position grows with the music up to its end.
                positions = trace[1:trace.index(-1)]
                self.assertEqual(positions, sorted(positions))
                self.assertGreater(positions[-1], 1.4)
                self.assertLessEqual(positions[-1], TUNE_LENGTH)
                # The device's notification ends the play within a few ticks, not the stall countdown's 72.
                last_off = max(t for t, _ in sequencer.note_offs(events) if t < self.marker_time(events))
                self.assertLess(self.marker_time(events) - last_off, 700)

    def test_pause_holds_the_music_and_play_goes_on_from_there(self):
        trace, events = self.play("pause", "music_play @tune\n" + until_position(0.6) + """music_pause true
wait 0.3
file_double (music_position)
wait 0.5
file_double (music_position)
if if_cond=(music_pause)
  if_then
    file_double 1
music_pause false
if if_cond=(not (music_pause))
  if_then
    file_double 1
""" + FOLLOW_TO_END)
        held_a, held_b, paused, resumed = trace[0:4]
        self.assertEqual(held_a, held_b, "the position stands still while paused")
        self.assertGreaterEqual(held_a, 0.6)
        self.assertLess(held_a, 1.0)
        self.assertEqual((paused, resumed), (1, 1))
        notes = self.tune_notes(events)
        self.assertEqual([k for _, k in notes], [k for _, _, k in TUNE])
        gap = notes[2][0] - notes[1][0]
        self.assertGreater(gap, 500 + 600, "the third note waited for the pause")
        self.assertLess(abs(notes[3][0] - notes[2][0] - 500), TOLERANCE_MS, "the music goes on at its pace")

    def test_seek_goes_on_from_the_new_position(self):
        trace, events = self.play("seek", "music_play @tune\n" + until_position(0.1) + """music_position 1.2
file_double (music_position)
""" + FOLLOW_TO_END)
        self.assertEqual(trace[0], 1.2)
        notes = self.tune_notes(events)
        self.assertEqual([k for _, k in notes], [60, 65], "the notes between are skipped")
        # The device plays again from 1.2 s (the emulated device opens anew then): the last note
        # follows 0.3 s later.
        reopened = max(e.ms for e in events if e.kind == "open" and e.ms < notes[1][0])
        self.assertLess(abs(notes[1][0] - reopened - 300), TOLERANCE_MS)
        positions = trace[1:trace.index(-1)]
        self.assertGreaterEqual(min(positions), 1.2)

    def test_loop_plays_again_until_stopped(self):
        trace, events = self.play("loop", """music_play_loop @tune
wait 5
if if_cond=(music_playing)
  if_then
    file_double 1
music_stop
if if_cond=(not (music_playing))
  if_then
    file_double 1
file_double (music_length)
wait 1""")
        self.assertEqual(trace, [1, 1, 86400])
        starts = [t for t, k in self.tune_notes(events) if k == 60]
        self.assertGreaterEqual(len(starts), 2, "the music started again")
        for a, b in zip(starts, starts[1:]):
            # Each round is the music's length plus the few ticks the restart takes.
            self.assertGreater(b - a, TUNE_LENGTH * 1000 - TOLERANCE_MS)
            self.assertLess(b - a, TUNE_LENGTH * 1000 + 700)
        # Nothing plays after the stop: the last note starts no later than the program's fifth second.
        self.assertLess(self.tune_notes(events)[-1][0] - starts[0], 5500)


class CdWithoutDrive(unittest.TestCase):
    def test_cd_elements_answer_at_once_with_their_defaults(self):
        header = """language en id=9 codepage=1252
number n = 0
function main "CD"
  in
    command_line
  out
    return_code
  do
    write_file_name "cd.bin"
"""
        body = """repeat repeat_num=3
  while_body
    file_double (time_now)
    cd_play 13
    cd_track 2
    cd_position 100
    cd_track_position 5
    cd_pause
    cd_pause true
    cd_stop
    cd_door true
    cd_door
    file_double (cd_length)
    file_double (cd_tracks)
    file_double (cd_track)
    file_double (cd_track_length)
    file_double (cd_position)
    file_double (cd_track_position)
    if if_cond=(or (cd_playing) (cd_pause))
      if_then
        file_double -1
    file_double (time_now)
    wait 1"""
        with kwine.TempDir() as tmp:
            exe = kwine.build_main(tmp, "cd", header, body)
            result = kwine.run(exe, cwd=tmp, timeout=60)
            self.assertFalse(result.timed_out)
            self.assertEqual(result.code, 0)
            data = (tmp / "cd.bin").read_bytes()
            values = list(struct.unpack(f"<{len(data) // 8}d", data))
            self.assertEqual(len(values), 3 * 8)
            for n in range(3):
                began_round, *answers, ended_round = values[8 * n:8 * n + 8]
                self.assertEqual(answers, [3600, 1, 1, 3600, 0, 0])
                # Every command and value of a round, an open of the missing drive included, at once.
                self.assertLess(ended_round - began_round, 0.5, values)


if __name__ == "__main__":
    unittest.main()
