"""Sound output under Wine: programs play into Wine's real wave output, which an ALSA file plugin over the
null device captures to a WAV file (each program opens the device once: an open starts the file again).
The captured samples are compared with the mixer's arithmetic, computed here one frame at a time."""
import math
import shutil
import struct
import subprocess
import sys
import unittest
import wave
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import kwine  # noqa: E402

HEADER = """language en id=9 codepage=1252
number n = 0
number k = 0
sound t
sound u
function main "Sound"
  in
    command_line
  out
    return_code
  do
"""

# Waits until the device has closed: every voice done and its last buffers played.
WAIT_UNTIL_SILENT = """
while while_cond=(sound_playing)
  while_body
    wait
"""


def build(tmp, name, body):
    return kwine.build_main(tmp, name, HEADER, body)


def play(tmp, name, body, timeout=60):
    """Runs the program with the wave output captured; returns (exit code, wave parameters, samples)."""
    capture = tmp / f"{name}.capture.wav"
    conf = tmp / f"{name}.asound.conf"
    conf.write_text('pcm.!default {\n  type file\n  slave.pcm { type null }\n'
                    f'  file "{capture}"\n  format "wav"\n}}\n')
    env = {"ALSA_CONFIG_PATH": str(conf), "WINEDLLOVERRIDES": "mscoree,mshtml=;winepulse.drv=d"}
    result = kwine.run(build(tmp, name, body), env=env, cwd=tmp, timeout=timeout)
    if result.timed_out:
        raise AssertionError(f"{name} did not end")
    if not capture.exists():
        return result.code, None, []
    with wave.open(str(capture)) as w:
        params = (w.getnchannels(), w.getframerate(), w.getsampwidth())
        data = w.readframes(w.getnframes())
    return result.code, params, list(struct.unpack(f"<{len(data) // 2}h", data))


def tone(f, d):
    """The samples of sound_tone f d."""
    f = min(max(abs(f), 1), 11025)
    d = min(max(d, 0), 3600)
    c = max(round(d * f), 1)
    n = round(c / f * 22050)
    return [round(32767 * math.sin(math.pi * f * (n - k) / 11025)) for k in range(n)]


class Voice:
    """One voice of a 16-bit mono sound at 22 050 Hz, set up and mixed as the mixer does it."""

    def __init__(self, samples, volume=1, balance=0, speed=1, plays=1, rate=22050):
        self.s = samples
        size = 2 * len(samples)
        b = min(max(balance, -10), 10)
        left = min(max(0.8 - 0.2 * b, -1), 1)
        right = min(max(0.8 + 0.2 * b, -1), 1)
        self.step = min(max(rate * 2 * speed / 22050, -size), size)
        self.delay = min(max((right - left) * self.step * 20, -size), size)
        self.gains = (left * volume, right * volume)
        self.loops = 0x40000000 if plays <= 0 else plays
        self.size = size
        self.position = self.start()
        self.done = False

    def start(self):
        return -abs(self.delay) if self.step >= 0 else abs(self.delay) + self.size - 2

    def read(self, p):
        """(frame, value) at read position p."""
        n = len(self.s)
        if abs(self.step) == 2:
            f = round(p) >> 1
            return f, (self.s[f] if 0 <= f < n else 0)
        x = p * 0.5
        f = math.floor(x)
        if not 0 <= f < n:
            return f, 0
        s0 = self.s[f]
        s1 = self.s[f + 1] if f + 1 < n else s0
        return f, s0 + (s1 - s0) * (x - f)

    def mix(self, out, frames):
        i = 0
        n = len(self.s)
        while i < frames and not self.done:
            fl, vl = self.read(self.position - self.delay)
            fr, vr = self.read(self.position + self.delay)
            if (fl >= n and fr >= n) if self.step >= 0 else (fl < 0 and fr < 0):
                if self.loops != 0x40000000:
                    self.loops -= 1
                if self.loops <= 0:
                    self.done = True
                    break
                self.position = self.start()
                continue
            for side, (f, v) in enumerate(((fl, vl), (fr, vr))):
                if 0 <= f < n:
                    out[2 * i + side] = min(max(out[2 * i + side] + round(v * self.gains[side]), -32767), 32767)
            self.position += self.step
            i += 1


def mixed(voices, frames):
    out = [0] * (2 * frames)
    for v in voices:
        v.mix(out, frames)
    return out


class Capture(unittest.TestCase):
    def assert_plays(self, captured, expected):
        """The capture holds the expected frames, then silence only. The null device plays about four times
        faster than real time, so on a loaded machine a late tick can let the device run dry, and Wine then
        plays silent frames: frames of silence are left out on both sides, everything else must match."""
        def sounding(samples):
            return [(l, r) for l, r in zip(samples[0::2], samples[1::2]) if l or r]

        heard, wanted = sounding(captured), sounding(expected)
        self.assertEqual(len(heard), len(wanted))
        mismatches = [i for i, (a, b) in enumerate(zip(heard, wanted)) if a != b]
        self.assertEqual(mismatches[:10], [], f"{len(mismatches)} frames differ")
        if captured[:len(expected)] != expected:
            print("the device ran dry at times: silence between the frames")

    def test_a_tone_at_the_default_volume_and_balance(self):
        with kwine.TempDir() as tmp:
            code, params, captured = play(tmp, "plain", """
@t (sound_tone sound_tone_frequency=441 sound_tone_duration=0.5)
sound_play sound_play_sound=@t
""" + WAIT_UNTIL_SILENT + "return_code 3")
            self.assertEqual(code, 3)
            self.assertEqual(params, (2, 22050, 2))
            s = tone(441, 0.5)
            self.assert_plays(captured, [round(v * 0.8) for v in s for _ in (0, 1)])

    def test_balance_gives_the_quieter_side_its_delay(self):
        with kwine.TempDir() as tmp:
            _, _, captured = play(tmp, "balance", """
sound_play sound_play_sound=(sound_tone sound_tone_frequency=300 sound_tone_duration=0.2) sound_play_volume=0.5 sound_play_balance=1
""" + WAIT_UNTIL_SILENT)
            s = tone(300, 0.2)
            expected = mixed([Voice(s, volume=0.5, balance=1)], len(s) + 16)
            self.assertEqual(captured[2 * 16], 0)
            self.assert_plays(captured, expected)

    def test_speed_minus_one_plays_backward_and_two_an_octave_up(self):
        for speed in (-1, 2, 0.75):
            with self.subTest(speed=speed), kwine.TempDir() as tmp:
                _, _, captured = play(tmp, "speed", f"""
sound_play sound_play_sound=(sound_tone sound_tone_frequency=500 sound_tone_duration=0.3) sound_play_speed={speed}
""" + WAIT_UNTIL_SILENT)
                s = tone(500, 0.3)
                frames = int(len(s) / abs(speed)) + 2
                self.assert_plays(captured, mixed([Voice(s, speed=speed)], frames))

    def test_three_plays_back_to_back(self):
        with kwine.TempDir() as tmp:
            _, _, captured = play(tmp, "loop", """
sound_play sound_play_sound=(sound_tone sound_tone_frequency=700 sound_tone_duration=0.1) sound_play_loop=3
""" + WAIT_UNTIL_SILENT)
            s = [round(v * 0.8) for v in tone(700, 0.1)]
            self.assert_plays(captured, [v for v in s * 3 for _ in (0, 1)])

    def test_thirty_two_voices_saturate_into_a_plateau(self):
        with kwine.TempDir() as tmp:
            code, _, captured = play(tmp, "plateau", """
@t (sound_tone sound_tone_frequency=200 sound_tone_duration=0.1)
while while_cond=(< @n 32)
  while_body
    sound_play sound_play_sound=(sound_copy @t)
    @n (+ @n 1)
# A 33rd copy takes a voice: still 32.
sound_play sound_play_sound=(sound_copy @t)
""" + WAIT_UNTIL_SILENT + "return_code @n")
            self.assertEqual(code, 32)
            s = tone(200, 0.1)
            expected = mixed([Voice(s) for _ in range(32)], len(s))
            self.assertIn(32767, expected)
            self.assertIn(-32767, expected)
            self.assert_plays(captured, expected)

    def test_sound_playing_follows_the_device_and_the_voices(self):
        with kwine.TempDir() as tmp:
            code, _, captured = play(tmp, "playing", """
@t (sound_tone sound_tone_frequency=440 sound_tone_duration=2)
@u (sound_tone sound_tone_frequency=660 sound_tone_duration=4)
if if_cond=(not (sound_playing))
  if_then
    @n (+ @n 1)
sound_play sound_play_sound=@t
if if_cond=(and (sound_playing) (sound_playing @t) (not (sound_playing @u)))
  if_then
    @n (+ @n 2)
sound_play sound_play_sound=@u
wait 0.2
sound_stop @t
if if_cond=(and (sound_playing @u) (not (sound_playing @t)))
  if_then
    @n (+ @n 4)
while while_cond=(sound_playing @u)
  while_body
    wait
    @k (+ @k 1)
# The voice is done; the device stays open until its last buffers have played.
if if_cond=(and (> @k 0) (sound_playing))
  if_then
    @n (+ @n 8)
""" + WAIT_UNTIL_SILENT + """
if if_cond=(not (sound_playing))
  if_then
    @n (+ @n 16)
return_code @n
""")
            self.assertEqual(code, 31)
            # Both tones were heard: at least the 4 s one, whole.
            self.assertGreaterEqual(len(captured) // 2, 4 * 22050)

    def test_pause_holds_the_position_and_position_moves_the_sound(self):
        with kwine.TempDir() as tmp:
            code, _, _ = play(tmp, "pause", """
@t (sound_tone sound_tone_frequency=440 sound_tone_duration=3)
sound_play sound_play_sound=@t
wait 0.1
if if_cond=(> (sound_position) 0.5)
  if_then
    @n (+ @n 1)
sound_pause true
@k (sound_position)
wait 0.3
if if_cond=(and (sound_pause) (= (sound_position) @k))
  if_then
    @n (+ @n 2)
sound_pause
if if_cond=(not (sound_pause))
  if_then
    @n (+ @n 4)
sound_position 2.5
if if_cond=(= (sound_position) 2.5)
  if_then
    @n (+ @n 8)
sound_stop
if if_cond=(and (not (sound_playing)) (= (sound_position) 0))
  if_then
    @n (+ @n 16)
return_code @n
""")
            self.assertEqual(code, 31)


def lame_file(tmp, name, options, seconds=2.0, frequency=440):
    """An MP3 of a sine tone made by lame (22 050 Hz mono)."""
    lame = shutil.which("lame")
    if lame is None:
        raise AssertionError("lame is missing: scripts/setup.sh installs it")
    source = tmp / f"{name}.source.wav"
    with wave.open(str(source), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        n = int(seconds * 22050)
        w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * frequency * i / 22050)))
                               for i in range(n)))
    target = tmp / name
    subprocess.run([lame, "--quiet", *options, str(source), str(target)], check=True)
    return target


def frequency_of(samples, rate, level=1000):
    """The tone's frequency from the mean period between its rising crossings of the middle, counted with
    a hysteresis so that the decoder's quiet noise at the ends does not count, and over the periods near
    the median only, so that silence the device may have played in between does not count either."""
    rising, low = [], False
    for i, v in enumerate(samples):
        if v < -level:
            low = True
        elif v > level and low:
            rising.append(i)
            low = False
    periods = sorted(b - a for a, b in zip(rising, rising[1:]))
    if len(periods) < 3:
        return 0
    median = periods[len(periods) // 2]
    usual = [p for p in periods if abs(p - median) <= median / 5]
    return rate * len(usual) / sum(usual)


class Compressed(unittest.TestCase):
    def test_an_mp3_plays_directly_and_decompresses_whole(self):
        for options in (["-b", "64"], ["-V", "4", "--add-id3v2", "--tt", "variable"]):
            with self.subTest(options=options), kwine.TempDir() as tmp:
                lame_file(tmp, "tone.mp3", options)
                code, params, captured = play(tmp, "mp3", """
read_file_name "tone.mp3"
@t (file_sound)
if if_cond=(not (file_error))
  if_then
    @n (+ @n 1)
sound_play sound_play_sound=@t
if if_cond=(and (sound_playing @t) (sound_playing))
  if_then
    @n (+ @n 2)
""" + WAIT_UNTIL_SILENT + """
write_file_name "decoded.wav"
file_sound (sound_decompress @t)
return_code (+ (* 1000 @n) (* 100 (sound_length @t)))
""")
                # The stream's own length (1.9 to 2.2 s with the decoder's padding), read and played.
                self.assertEqual(code // 1000, 3)
                self.assertTrue(190 <= code % 1000 <= 220, code)
                channels, rate, width = params
                heard = captured[::channels]
                self.assertGreater(len(heard) / rate, 1.9)
                self.assertAlmostEqual(frequency_of(heard, rate), 440, delta=3)
                with wave.open(str(tmp / "decoded.wav")) as w:
                    self.assertEqual(w.getsampwidth(), 2)
                    seconds = w.getnframes() / w.getframerate()
                    data = w.readframes(w.getnframes())
                self.assertTrue(1.95 <= seconds <= 2.2, seconds)
                pcm = list(struct.unpack(f"<{len(data) // 2}h", data))[::w.getnchannels()]
                self.assertAlmostEqual(frequency_of(pcm, w.getframerate()), 440, delta=3)


if __name__ == "__main__":
    unittest.main(verbosity=2)
