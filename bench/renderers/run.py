#!/usr/bin/env python3
"""Runs kuvix_renderer_bench under Wine with llvmpipe on a fixed number of threads and prints its lines.
    bench/renderers/run.py [frames]"""
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "wine"))
import kwine  # noqa: E402

if __name__ == "__main__":
    frames = sys.argv[1] if len(sys.argv) > 1 else "20"
    kwine.bench_start()
    try:
        r = kwine.run(kwine.WIN32_BIN / "kuvix_renderer_bench.exe", [frames],
                      env={"LP_NUM_THREADS": os.environ.get("LP_NUM_THREADS", "2")}, timeout=600)
        print(r.stdout, end="")
    finally:
        kwine.bench_stop()
