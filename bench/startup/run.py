#!/usr/bin/env python3
"""Start-up of the run-time under Wine, and the load and compile time of a 1 MB program image.

    bench/startup/run.py [--runs N]

1. The empty program (bench/interpreters/empty.kvs), joined with kuvix.exe, against a plain Windows
   executable that only exits (exit-with.exe of the tests), both through the launcher under Wine: the
   best and median wall time of each, and the run-time's extra time.
2. kuvix_load_bench on a generated program of about 1 MB (make_program.py), natively and under Wine.

Uses build/host/bin and build/win32/bin (or KUVIX_HOST_BIN, KUVIX_WIN32_BIN), like the Wine tests.
"""
import argparse
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "tests/wine"))
import kwine  # noqa: E402


def wall(exe, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        result = kwine.run(exe, timeout=60)
        times.append(time.perf_counter() - start)
        if result.code != 0:
            sys.exit(f"{exe} ended with {result.code}")
    return min(times), statistics.median(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    kwine.bench_start()
    try:
        with kwine.TempDir() as tmp:
            image = tmp / "empty.kuv"
            subprocess.run([str(kwine.host_tool("kuvix-asm")), str(HERE.parent / "interpreters/empty.kvs"), "-o",
                            str(image)], check=True)
            empty = kwine.join(image, tmp / "empty.exe")
            plain = kwine.WIN32_BIN / "exit-with.exe"
            wall(plain, 2)  # warm the wineserver and the file cache
            wall(empty, 2)
            p_best, p_median = wall(plain, args.runs)
            k_best, k_median = wall(empty, args.runs)
            print("start-up under Wine (through the launcher)      best      median")
            print(f"  plain executable that only exits          {p_best * 1000:8.1f} ms {p_median * 1000:8.1f} ms")
            print(f"  kuvix.exe with the empty program          {k_best * 1000:8.1f} ms {k_median * 1000:8.1f} ms")
            print(f"  the run-time's extra time                 {(k_best - p_best) * 1000:8.1f} ms "
                  f"{(k_median - p_median) * 1000:8.1f} ms")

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
