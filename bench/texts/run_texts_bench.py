#!/usr/bin/env python3
"""Appending to a text in a loop and searching a long text, as Kuvix programs (natively through
kuvix-hostrun and under Wine) beside their peers, at three sizes each so that the growth shows.

    bench/texts/run_texts_bench.py [--runs N] [--no-wine] [append|search ...]

append: `@t (text_add @t @piece)` 10000, 20000 and 40000 times with a piece of 256 characters, against
        Lua's table.concat and Python's ''.join of the same pieces.
search: `text_position` of a needle of 65536 characters (65535 "a" and a "b") in a text of 1, 2 and
        4 MiB of "a" ending in "b" (the worst case of a plain scan), against glibc's memmem and
        Python's bytes.find.

Every program times itself (the Kuvix ones with time_counter, in microseconds, as their exit code), so
start-up is not counted; the best of N runs (default 3) is kept. Each line gives the times, the time per
item (per append, per MiB searched), whose steadiness across the sizes shows linear growth, and the
ratios peer time / Kuvix time (above 1: Kuvix is faster). Uses build/host/bin (kuvix-hostrun, kuvix-asm,
kuvix-join) and build/win32/bin, as the Wine tests do.
"""
import argparse
import ctypes
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests/wine"))
import kwine  # noqa: E402

PIECE = 256
APPENDS = [10000, 20000, 40000]
NEEDLE = 65536
HAYSTACKS_MIB = [1, 2, 4]
SEARCHES = 10  # searches per run, so that one run is long enough to time

HEADER = """language en id=9 codepage=1252
number start = 0
number result = 0
text t = ""
text piece = "0123456789abcdef"
text needle = ""
function main "Bench"
  in
    command_line
  out
    return_code
  do
"""

APPEND_KVS = HEADER + """    repeat repeat_num=4
      while_body
        @piece (text_add @piece @piece)
    @start (time_counter)
    repeat repeat_num={count}
      while_body
        @t (text_add @t @piece)
    @result (* 1000000 (- (time_counter) @start))
    if if_cond=(<> (text_length @t) {length})
      if_then
        @result -1
    return_code @result
"""

SEARCH_KVS = HEADER + """    @t "a"
    repeat repeat_num={doublings}
      while_body
        @t (text_add @t @t)
    @needle (text_add (text_left text_source=@t text_left_count={needle_a}) "b")
    @t (text_add (text_left text_source=@t text_left_count={hay_a}) "b")
    @start (time_counter)
    repeat repeat_num={searches}
      while_body
        if if_cond=(<> (text_position text_source=@t text_sought=@needle) {expected})
          if_then
            @start -1000000
    @result (* 1000000 (- (time_counter) @start))
    return_code @result
"""

APPEND_LUA = """local piece = string.rep("0123456789abcdef", 16)
local start = os.clock()
local parts = {{}}
for i = 1, {count} do parts[i] = piece end
local t = table.concat(parts)
local seconds = os.clock() - start
assert(#t == {length})
print(seconds)
"""

APPEND_PY = """import time
piece = "0123456789abcdef" * 16
start = time.perf_counter()
parts = []
for i in range({count}):
    parts.append(piece)
t = "".join(parts)
seconds = time.perf_counter() - start
assert len(t) == {length}
print(seconds)
"""


def kuvix_build(tmp, name, source):
    src = tmp / f"{name}.kvs"
    src.write_text(source, encoding="utf-8")
    image = tmp / f"{name}.kuv"
    subprocess.run([str(kwine.host_tool("kuvix-asm")), str(src), "-o", str(image)], check=True)
    return src, image


def seconds_of_code(code, what):
    if code is None or code >= 2**31:
        sys.exit(f"{what}: the program reported a wrong result (exit {code})")
    return code / 1e6


def run_native(src, what):
    out = subprocess.run([str(kwine.host_tool("kuvix-hostrun")), str(src)], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, timeout=600).stdout
    codes = [int(line.split()[-1]) for line in out.splitlines() if line.startswith("kuvix: exit")]
    return seconds_of_code(codes[0] if codes else None, what)


def run_wine(tmp, name, image, what):
    exe = kwine.join(image, tmp / f"{name}.exe")
    result = kwine.run(exe, cwd=tmp, timeout=600)
    return seconds_of_code(result.code, what)


def run_script(command, tmp, name, source):
    path = tmp / name
    path.write_text(source, encoding="utf-8")
    out = subprocess.run([command, str(path)], capture_output=True, text=True, check=True, timeout=600)
    return float(out.stdout.split()[-1])


def best(runs, fn):
    return min(fn() for _ in range(runs))


def table(title, rows, own, peers):
    """own: the Kuvix columns (native, Wine), shown per item too; peers: compared with the native time."""
    print(title)
    print(f"{'size':>10}" + "".join(f"{c + ' s':>14}" for c in own + peers) +
          "".join(f"{c + ' us/item':>16}" for c in own) + "".join(f"{c + '/kuvix':>18}" for c in peers))
    for size, items, times in rows:
        print(f"{size:>10}" + "".join(f"{times[c]:>14.4f}" for c in own + peers) +
              "".join(f"{times[c] / items * 1e6:>16.3f}" for c in own) +
              "".join(f"{times[c] / times['kuvix']:>18.2f}" for c in peers))


def append_bench(tmp, runs, wine):
    rows = []
    for count in APPENDS:
        length = count * PIECE
        src, image = kuvix_build(tmp, f"append{count}", APPEND_KVS.format(count=count, length=length))
        times = {"kuvix": best(runs, lambda: run_native(src, "append"))}
        if wine:
            times["wine"] = best(runs, lambda: run_wine(tmp, f"append{count}", image, "append"))
        times["lua"] = best(runs, lambda: run_script("lua5.4", tmp, "append.lua",
                                                      APPEND_LUA.format(count=count, length=length)))
        times["python"] = best(runs, lambda: run_script("python3", tmp, "append.py",
                                                         APPEND_PY.format(count=count, length=length)))
        rows.append((count, count, times))
    table(f"append: @t (text_add @t piece), pieces of {PIECE} characters (an item: one append)", rows,
          ["kuvix", "wine"] if wine else ["kuvix"], ["lua", "python"])


def search_bench(tmp, runs, wine):
    libc = ctypes.CDLL(None)
    libc.memmem.restype = ctypes.c_void_p
    libc.memmem.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t]
    rows = []
    for mib in HAYSTACKS_MIB:
        size = mib << 20
        doublings = size.bit_length() - 1
        expected = size - NEEDLE
        source = SEARCH_KVS.format(doublings=doublings, needle_a=NEEDLE - 1, hay_a=size - 1, searches=SEARCHES,
                                   expected=expected)
        src, image = kuvix_build(tmp, f"search{mib}", source)
        times = {"kuvix": best(runs, lambda: run_native(src, "search"))}
        if wine:
            times["wine"] = best(runs, lambda: run_wine(tmp, f"search{mib}", image, "search"))
        hay = b"a" * (size - 1) + b"b"
        needle = b"a" * (NEEDLE - 1) + b"b"
        base = ctypes.cast(ctypes.c_char_p(hay), ctypes.c_void_p).value

        def memmem():
            start = time.perf_counter()
            for _ in range(SEARCHES):
                hit = libc.memmem(hay, len(hay), needle, len(needle))
                assert hit is not None and hit - base == expected
            return time.perf_counter() - start

        def find():
            start = time.perf_counter()
            for _ in range(SEARCHES):
                assert hay.find(needle) == expected
            return time.perf_counter() - start

        times["memmem"] = best(runs, memmem)
        times["bytes.find"] = best(runs, find)
        rows.append((f"{mib} MiB", mib * SEARCHES, times))
    table(f"search: text_position of a {NEEDLE}-character needle, {SEARCHES} searches a run (an item: one MiB "
          "searched)", rows, ["kuvix", "wine"] if wine else ["kuvix"], ["memmem", "bytes.find"])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--no-wine", action="store_true")
    parser.add_argument("names", nargs="*", default=["append", "search"])
    args = parser.parse_args()
    for tool in ("lua5.4", "python3") + (() if args.no_wine else ("wine",)):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} not found (scripts/setup.sh installs it)")
    with tempfile.TemporaryDirectory(prefix="kuvix-texts-bench-") as tmp_name:
        tmp = Path(tmp_name)
        for name in args.names:
            {"append": append_bench, "search": search_bench}[name](tmp, args.runs, not args.no_wine)
    print("ratios are peer time / Kuvix (native) time: above 1 means Kuvix is faster")
    return 0


if __name__ == "__main__":
    sys.exit(main())
