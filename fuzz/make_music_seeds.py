#!/usr/bin/env python3
"""Writes seed music files for fuzz_music_file into the given folder: MIDI files of one and several tracks,
a RIFF MIDI file around one, and near misses (a track count of 0, a chunk running past the end)."""
import struct
import sys
from pathlib import Path


def chunk(tag, body):
    return tag + struct.pack(">I", len(body)) + body


def midi(tracks):
    header = chunk(b"MThd", struct.pack(">HHH", 1 if len(tracks) > 1 else 0, len(tracks), 480))
    return header + b"".join(chunk(b"MTrk", t) for t in tracks)


def riff(inner):
    body = b"RMID" + b"data" + struct.pack("<I", len(inner)) + inner
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    notes = b"\x00\x90\x3c\x64\x83\x60\x80\x3c\x00\x00\xff\x2f\x00"
    end = b"\x00\xff\x2f\x00"
    seeds = {
        "one_track.mid": midi([notes]),
        "three_tracks.mid": midi([end, notes, notes]),
        "trailing.mid": midi([notes]) + b"junk",
        "riff.rmi": riff(midi([notes])),
        "no_tracks.mid": midi([])[:10] + b"\x00\x00\x01\xe0",
        "cut_short.mid": midi([notes])[:-3],
    }
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
