#!/usr/bin/env python3
"""Start-up of the run-time under Wine, and the load and compile time of a 1 MB program image.

    bench/startup/run.py [--runs N]

1. The empty program (bench/interpreters/empty.kvs), joined with kuvix.exe, against a plain Windows
   executable that only exits (exit-with.exe of the tests) and against kuvix-window-floor.exe, which does
   only what start-up asks of the system (its window, status bar and resources included), all through
   the launcher under Wine: the best and median wall time of each, the run-time's extra time over the
   plain executable, and over the floor: the part of the start-up the run-time itself decides.
2. Where the floor's time goes: when each of its steps ended, from the creation of its process; and the
   libraries kuvix.exe and the floor import, which the loader maps before their entry points.
3. kuvix_load_bench on a generated program of about 1 MB (make_program.py), natively and under Wine.

Uses build/host/bin and build/win32/bin (or KUVIX_HOST_BIN, KUVIX_WIN32_BIN), like the Wine tests.
"""
import argparse
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "tests/wine"))
import kwine  # noqa: E402


def wall(exes, runs):
    """Runs the executables in turn, runs times, so that a slower or faster spell of the machine falls on
    all of them alike; returns each one's wall times and outputs."""
    times = {exe: [] for exe in exes}
    outputs = {exe: [] for exe in exes}
    for _ in range(runs):
        for exe in exes:
            start = time.perf_counter()
            result = kwine.run(exe, timeout=60)
            times[exe].append(time.perf_counter() - start)
            if result.code != 0:
                sys.exit(f"{exe} ended with {result.code}")
            outputs[exe].append(result.stdout)
    return times, outputs


def static_imports(exe):
    """The libraries the loader maps before the entry point: the import table's DLL names."""
    out = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(exe)], capture_output=True, text=True,
                         check=True).stdout
    return " ".join(sorted(re.findall(r"^\s*DLL Name: (\S+)", out, re.M), key=str.lower))


def print_steps(outputs):
    """The median of each step line ("step <name> <ms>") over the runs, and the time since the step before."""
    steps = {}
    for out in outputs:
        for m in re.finditer(r"^step (.+?)\s+([\d.]+)$", out, re.M):
            steps.setdefault(m.group(1), []).append(float(m.group(2)))
    before = 0.0
    for name, at in steps.items():
        median = statistics.median(at)
        print(f"  {name:40s} {median:8.1f} ms {median - before:+8.1f} ms")
        before = median


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args()
    kwine.bench_start()
    try:
        with kwine.TempDir() as tmp:
            image = tmp / "empty.kuv"
            subprocess.run([str(kwine.host_tool("kuvix-asm")), str(HERE.parent / "interpreters/empty.kvs"), "-o",
                            str(image)], check=True)
            empty = kwine.join(image, tmp / "empty.exe")
            plain = kwine.WIN32_BIN / "exit-with.exe"
            floor = kwine.WIN32_BIN / "kuvix-window-floor.exe"
            # Warm the wineserver, the file cache and the desktop process, which a run with a window
            # starts when none is running.
            wall((plain, floor, empty), 2)
            times, outputs = wall((plain, floor, empty), args.runs)
            p_best, p_median = min(times[plain]), statistics.median(times[plain])
            f_best, f_median = min(times[floor]), statistics.median(times[floor])
            k_best, k_median = min(times[empty]), statistics.median(times[empty])
            print("start-up under Wine (through the launcher)      best      median")
            rows = [("plain executable that only exits", p_best, p_median),
                    ("the window floor (kuvix-window-floor.exe)", f_best, f_median),
                    ("kuvix.exe with the empty program", k_best, k_median),
                    ("the run-time over the plain executable", k_best - p_best, k_median - p_median),
                    ("the floor over the plain executable", f_best - p_best, f_median - p_median),
                    ("the run-time over the floor", k_best - f_best, k_median - f_median)]
            for name, best, median in rows:
                print(f"  {name:42s}{best * 1000:8.1f} ms {median * 1000:8.1f} ms")
            print("\nthe floor's steps, median end from the creation of its process:")
            print_steps(outputs[floor])
            print("\nimported at load time (every other library is loaded on first use):")
            print(f"  kuvix.exe  {static_imports(kwine.WIN32_BIN / 'kuvix.exe')}")
            print(f"  the floor  {static_imports(floor)}")

            source, large = tmp / "large.kvs", tmp / "large.kuv"
            subprocess.run([sys.executable, str(HERE / "make_program.py"), str(source)], check=True)
            subprocess.run([str(kwine.host_tool("kuvix-asm")), str(source), "-o", str(large)], check=True)
            print("\nload and compile of a generated image, natively:")
            native = subprocess.run([str(kwine.host_tool("kuvix_load_bench")), str(large), "20"], check=True,
                                    capture_output=True, text=True)
            print("  " + native.stdout.replace("\n", "\n  ").rstrip())
            print("under Wine (the Win32 build):")
            wine = subprocess.run(["wine", str(kwine.WIN32_BIN / "kuvix_load_bench.exe"), kwine.windows_path(large), "20"],
                                  env=kwine.wine_env(), capture_output=True, text=True, timeout=300)
            print("  " + wine.stdout.replace("\n", "\n  ").rstrip())
    finally:
        kwine.bench_stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
