#!/usr/bin/env python3
"""Runs kuvix_renderer_bench under Wine with llvmpipe on a fixed number of threads, one process a renderer
type (a process that moves from one Direct3D version to the other draws far slower under Wine), and
prints their lines.
    bench/renderers/run.py [frames [types...]]"""
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "wine"))
import kwine  # noqa: E402

if __name__ == "__main__":
    frames = sys.argv[1] if len(sys.argv) > 1 else "20"
    types = sys.argv[2:] or ["1", "2", "4", "5", "6", "7", "8"]
    env = {"LP_NUM_THREADS": os.environ.get("LP_NUM_THREADS", "2")}
    kwine.bench_start()
    try:
        for i, renderer in enumerate(types):
            r = kwine.run(kwine.WIN32_BIN / "kuvix_renderer_bench.exe", [frames, renderer], env=env, timeout=600)
            lines = [l for l in r.stdout.splitlines() if not l.startswith("exit ")]
            print("\n".join(lines if i == 0 else [l for l in lines if l.startswith("type ")]))
    finally:
        kwine.bench_stop()
