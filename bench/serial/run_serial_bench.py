#!/usr/bin/env python3
"""Serial throughput under Wine: 64 KiB sent by one serial_text into end A of a socat pty pair (COM7),
against cat of the same bytes into A, each timed until end B holds them all. Prints the best of N rounds
(default 3), the ratio Kuvix / cat (target: within 2) and the writes the program made per text.

    bench/serial/run_serial_bench.py [rounds]
"""
import re
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests/wine"))
sys.path.insert(0, str(REPO / "tests/wine/serial"))
import kwine  # noqa: E402
import serial_bench  # noqa: E402

SIZE = 65536

# Loads the text, says it is ready with one byte, waits for the go byte (polling, so that the wait adds
# nothing), then sends the whole text with one serial_text.
PROGRAM = f'''
@v (serial_open "COM7")
read_file_name "data.bin"
text_length_fixed {SIZE}
@t (file_text_fixed)
serial_byte 1
while while_cond=(not (serial_received))
  while_body
    @i (+ @i 1)
@v (serial_byte)
serial_text @t
return_code (text_length @t)
'''


def drain_until(pair, count, timeout=60.0):
    data = pair.receive(count, timeout)
    if len(data) != count:
        raise RuntimeError(f"B received {len(data)} of {count} bytes")
    return data


def time_kuvix(tmp, pair, exe, payload, env):
    pair.drain()
    proc = kwine.start(exe, cwd=tmp, env=env, timeout=120)
    # A trace fills the error pipe: read it as it comes.
    err = []
    reader = threading.Thread(target=lambda: err.append(proc.stderr.read()))
    reader.start()
    drain_until(pair, 1)
    start = time.perf_counter()
    pair.send(b"g")
    got = drain_until(pair, SIZE)
    elapsed = time.perf_counter() - start
    out = proc.stdout.read()
    proc.wait(timeout=150)
    reader.join()
    if f"exit {SIZE}" not in out or got != payload:
        diff = next((i for i in range(SIZE) if got[i] != payload[i]), None)
        raise RuntimeError(f"the program did not send the text: {out!r}, first difference at {diff}: {got[diff:diff+8].hex()} vs {payload[diff:diff+8].hex()}")
    return elapsed, "".join(err)


def time_cat(tmp, pair, payload):
    pair.drain()
    with open(pair.a, "wb") as port:
        start = time.perf_counter()
        cat = subprocess.Popen(["cat", str(tmp / "data.bin")], stdout=port)
        got = drain_until(pair, SIZE)
        elapsed = time.perf_counter() - start
        cat.wait(timeout=60)
    if got != payload:
        raise RuntimeError("cat's bytes arrived changed")
    return elapsed


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    kwine.current_display()
    with tempfile.TemporaryDirectory(prefix="kuvix-serial-bench-") as folder:
        tmp = Path(folder)
        # No zero bytes: a fixed-length text reads them as spaces.
        payload = bytes((i * 7 + i // 251) % 255 + 1 for i in range(SIZE))
        (tmp / "data.bin").write_bytes(payload)
        exe = serial_bench.build(tmp, "send_text", PROGRAM)
        pair = serial_bench.PtyPair(tmp)
        try:
            kuvix, cat, writes = [], [], None
            for r in range(rounds):
                # The last round traces the program's writes to count them.
                env = {"WINEDEBUG": "trace+file"} if r == rounds - 1 else None
                elapsed, err = time_kuvix(tmp, pair, exe, payload, env)
                if env:
                    # Calls on the port's handle (the first write is the ready byte), not their results.
                    handles = re.findall(r"NtWriteFile \((0x[0-9a-f]+),", err)
                    writes = handles.count(handles[0]) - 1 if handles else None
                else:
                    kuvix.append(elapsed)
                cat.append(time_cat(tmp, pair, payload))
        finally:
            pair.close()
    best_k = min(kuvix) if kuvix else float("nan")
    best_c = min(cat)
    print(f"serial_text 64 KiB: {best_k * 1000:.1f} ms   cat: {best_c * 1000:.1f} ms   "
          f"ratio kuvix/cat: {best_k / best_c:.2f} (target <= 2)")
    print(f"writes per text: {writes} (target 1)")


if __name__ == "__main__":
    main()
