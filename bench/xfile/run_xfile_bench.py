#!/usr/bin/env python3
"""Runs the .X benchmark natively and the win32 build under Wine, and times `assimp info` (assimp-utils)
on the same generated files; prints each side and the ratios Kuvix / assimp (target: at most 1.5).

    bench/xfile/run_xfile_bench.py [rounds]

Uses build/host/bin and build/win32/bin (or KUVIX_WIN32_BIN), like the Wine tests.
"""
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests/wine"))
import kwine  # noqa: E402

HOST = Path(__file__).resolve().parents[2] / "build/host/bin/kuvix_xfile_bench"
CASES = [("text", "grid_text.x"), ("binary", "grid_binary.x"), ("one material per face", "grid_materials.x")]


def seconds(output, label):
    m = re.search(rf"^{re.escape(label)}\b.*?: ([0-9.]+) s", output, re.M)
    return float(m.group(1)) if m else None


def peer_seconds(path, rounds):
    best = None
    for _ in range(rounds):
        start = time.perf_counter()
        subprocess.run(["assimp", "info", str(path)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    with kwine.TempDir() as tmp:
        native = subprocess.run([str(HOST), "--write", str(tmp)], capture_output=True, text=True, timeout=600).stdout
        wine = subprocess.run(["wine", str(kwine.WIN32_BIN / "kuvix_xfile_bench.exe")], env=kwine.wine_env(),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600).stdout
        print("native:\n" + native + "under Wine:\n" + wine, end="")
        if not shutil.which("assimp"):
            print("assimp not installed (assimp-utils): no peer ratios")
            return 0
        print(f"{'file':24} {'assimp s':>9} {'native s':>9} {'Wine s':>9} {'native/assimp':>14} {'Wine/assimp':>12}")
        for label, name in CASES:
            peer = peer_seconds(Path(tmp) / name, rounds)
            ours, ours_wine = seconds(native, label), seconds(wine, label)
            ratio = lambda x: f"{x / peer:.2f}" if x is not None else "-"  # noqa: E731
            print(f"{label:24} {peer:9.3f} {ours or 0:9.3f} {ours_wine or 0:9.3f} {ratio(ours):>14} {ratio(ours_wine):>12}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
