#!/usr/bin/env python3
"""Runs the allocator benchmark natively and, for the win32 build, under Wine, and prints the ratio
malloc time / run-time allocator time of each workload side by side (above 1: the run-time's is faster).

    bench/alloc/run_alloc_bench.py [--rounds N] [--native PATH] [--win32 PATH] [workload ...]

The executables are build/host/bin/kuvix_alloc_bench and build/win32/bin/kuvix_alloc_bench.exe (or those
of KUVIX_HOST_BIN and KUVIX_WIN32_BIN, like the Wine tests); --native and --win32 name others, such as a
build of another revision. The targets: at least 1 on every workload, at least 2 on small blocks; a ratio
below its target is marked with "!".
"""
import argparse
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests/wine"))
import kwine  # noqa: E402

WORKLOADS = ["small", "mixed", "burst", "growth"]
TARGETS = {"small": 2.0}
LINE = re.compile(r"^(\w+)\s.*malloc/kuvix\s+([\d.]+).*\((\d+) page commits per run\)")


def ratios(output):
    """Workload -> (malloc/kuvix, page commits per run) from the benchmark's lines."""
    found = {}
    for line in output.splitlines():
        match = LINE.match(line)
        if match:
            found[match.group(1)] = (float(match.group(2)), int(match.group(3)))
    return found


def run(command, env=None):
    result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=1200)
    if result.returncode != 0:
        sys.exit(f"{command[0]} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def cell(workload, found):
    if workload not in found:
        return "-"
    ratio, _ = found[workload]
    return f"{ratio:.2f}{'!' if ratio < TARGETS.get(workload, 1.0) else ''}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--native", default=str(kwine.HOST_BIN / "kuvix_alloc_bench"))
    parser.add_argument("--win32", default=str(kwine.WIN32_BIN / "kuvix_alloc_bench.exe"))
    parser.add_argument("workloads", nargs="*")
    args = parser.parse_args()
    bench_args = ["--rounds", str(args.rounds), *args.workloads]

    native = run([args.native, *bench_args])
    print("native\n" + native)
    wine = run(["wine", args.win32, *bench_args], env=kwine.wine_env())
    print("under Wine\n" + wine)

    found = {"native": ratios(native), "wine": ratios(wine)}
    print("malloc/kuvix (above 1: the run-time's allocator is faster; '!': below the target)")
    print(f"{'workload':<10}{'target':>8}{'native':>10}{'Wine':>10}")
    for workload in args.workloads or WORKLOADS:
        print(f"{workload:<10}{TARGETS.get(workload, 1.0):>8.1f}{cell(workload, found['native']):>10}"
              f"{cell(workload, found['wine']):>10}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
