#!/usr/bin/env python3
"""Writes a few small sound files as a seed corpus for fuzz_sound_file and fuzz_sound_play:
make_sound_seeds.py <directory>. The MP3 seed comes from lame when it is installed."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile


def wav(tag, channels, rate, bits, data, extra=b"", chunks=b""):
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    body = b"WAVEfmt " + struct.pack("<I", len(fmt + extra)) + fmt + extra + chunks
    body += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def id3(body):
    n = len(body)
    size = bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
    return b"ID3\x04\x00\x00" + size + body


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    ramp16 = b"".join(struct.pack("<h", (i * 997) % 65536 - 32768) for i in range(64))
    seeds = {
        "pcm16_stereo.wav": wav(1, 2, 44100, 16, ramp16),
        "pcm8_mono.wav": wav(1, 1, 11025, 8, bytes(range(0, 256, 5))),
        "adpcm.wav": wav(2, 1, 22050, 4, bytes(64), extra=struct.pack("<HH", 2, 0x1F4)),
        "list_chunk.wav": wav(1, 1, 22050, 16, ramp16, chunks=b"LIST\x03\x00\x00\x00abc\x00"),
        "layer3.mp3": b"\xff\xfb\x90\x64" + bytes(413) + b"\xff\xfb\x90\x64" + bytes(413),
        "layer2.mp2": b"\xff\xfd\xa4\x44" + bytes(572),
        "id3_layer3.mp3": id3(b"TIT2\x00\x00\x00\x05\x00\x00\x01\xff\xfe" + bytes(20)) + b"\xff\xfb\x90\x64" + bytes(200),
    }
    lame = shutil.which("lame")
    if lame:
        with tempfile.TemporaryDirectory() as tmp:
            source = os.path.join(tmp, "tone.wav")
            with open(source, "wb") as f:
                f.write(wav(1, 1, 22050, 16, ramp16 * 40))
            target = os.path.join(tmp, "tone.mp3")
            subprocess.run([lame, "--quiet", "-V", "5", "--add-id3v2", "--tt", "seed", source, target], check=True)
            with open(target, "rb") as f:
                seeds["lame_vbr.mp3"] = f.read()
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
