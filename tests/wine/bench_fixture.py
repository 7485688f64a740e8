"""CTest fixture: `bench_fixture.py start` / `bench_fixture.py stop`."""
import sys

import kwine

if __name__ == "__main__":
    {"start": kwine.bench_start, "stop": kwine.bench_stop}[sys.argv[1]]()
