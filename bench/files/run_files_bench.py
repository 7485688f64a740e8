#!/usr/bin/env python3
"""Runs the file benchmark of the win32 build under Wine in a temporary folder and prints its table.

    bench/files/run_files_bench.py [rounds]

Uses the executables in build/win32/bin (or KUVIX_WIN32_BIN), like the Wine tests.
"""
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests/wine"))
import kwine  # noqa: E402


def main():
    rounds = sys.argv[1] if len(sys.argv) > 1 else "3"
    exe = kwine.WIN32_BIN / "kuvix_files_bench.exe"
    with kwine.TempDir() as tmp:
        result = subprocess.run(["wine", str(exe), rounds], cwd=tmp, env=kwine.wine_env(), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=600)
    print(result.stdout, end="")
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
