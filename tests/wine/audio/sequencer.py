"""The bench for music under Wine: the sequencer device emulator (seqemu/seqemu.c, built here for 32- and
64-bit processes and loaded with LD_PRELOAD), its log of note events, and MIDI files made from note lists."""
import struct
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import kwine  # noqa: E402

SOURCE = Path(__file__).resolve().parent / "seqemu" / "seqemu.c"


def build_emulator(folder):
    """Builds the emulator; returns the LD_PRELOAD value ($LIB picks the build for each process)."""
    for arch, flags in (("i386-linux-gnu", ["-m32"]), ("x86_64-linux-gnu", [])):
        target = Path(folder) / "lib" / arch
        target.mkdir(parents=True, exist_ok=True)
        subprocess.run(["gcc", *flags, "-O2", "-Wall", "-Wextra", "-Werror", "-shared", "-fPIC", "-o",
                        str(target / "seqemu.so"), str(SOURCE), "-ldl"], check=True)
    return f"{folder}/$LIB/seqemu.so"


@dataclass
class Event:
    ms: float  # on the monotonic clock
    kind: str  # on, off, control, program, or the emulator's own words (open, close, subscribe ...)
    fields: tuple


def read_log(path):
    events = []
    if not Path(path).exists():
        return events
    for line in Path(path).read_text().splitlines():
        words = line.split()
        fields = tuple(int(w) for w in words[2:] if w.lstrip("-").isdigit())
        events.append(Event(float(words[0]), words[1], fields))
    return events


def note_ons(events):
    """(time, key) of every note-on."""
    return [(e.ms, e.fields[1]) for e in events if e.kind == "on"]


def note_offs(events):
    return [(e.ms, e.fields[1]) for e in events if e.kind == "off"]


def _number(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def midi_file(notes, channel=0):
    """A one-track MIDI file of (start ms, length ms, key) notes; 500 ticks a quarter note at 120 beats a
    minute, so one tick is one millisecond. The file ends with its last note-off."""
    events = []
    for start, length, key in notes:
        events.append((start, 1, bytes([0x90 | channel, key, 100])))
        events.append((start + length, 0, bytes([0x80 | channel, key, 0])))
    events.sort()
    track = _number(0) + b"\xff\x51\x03" + (500000).to_bytes(3, "big")
    now = 0
    for when, _, data in events:
        track += _number(when - now) + data
        now = when
    track += _number(0) + b"\xff\x2f\x00"
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 500) + b"MTrk" + struct.pack(">I", len(track)) + track)


def riff_midi_file(midi):
    """The same music in a RIFF MIDI file."""
    body = b"RMID" + b"data" + struct.pack("<I", len(midi)) + midi
    return b"RIFF" + struct.pack("<I", len(body)) + body


class Bench:
    """Runs programs under Wine with the emulator loaded; each run logs to a file of its own."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.preload = build_emulator(self.folder / "seqemu")
        self.runs = 0

    def run(self, exe, timeout=60):
        """Runs exe in the bench's folder; returns (result, events)."""
        self.runs += 1
        log = self.folder / f"seq{self.runs}.log"
        env = {"LD_PRELOAD": self.preload, "KUVIX_SEQ_LOG": str(log),
               "WINEDLLOVERRIDES": "mscoree,mshtml=;winepulse.drv=d"}
        result = kwine.run(exe, env=env, cwd=self.folder, timeout=timeout)
        return result, read_log(log)
