#!/usr/bin/env python3
"""The table control under Wine: a program fills a visible table of 3 columns with 10 000 rows of "cell",
one cell at a time through window_value, window_value2 and window_text, against a plain Windows program
filling a report list view with the same texts. Prints the best of N rounds (default 3) of each, in
milliseconds, and the ratio Kuvix / list view (target: the fill within 2 s).

    bench/controls/run_controls_bench.py [rounds]
"""
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests/wine"))
import kwine  # noqa: E402

ROWS, COLUMNS = int(__import__("os").environ.get("KUVIX_TABLE_ROWS", "10000")), 3

HEADER = """language en id=9 codepage=1252
number r = 0
number c = 0
number t = 0
number x = 0
map field = cells 20 15
function main "Table bench"
  in
    command_line
  out
    return_code
  do
"""

# The fill, timed by the program itself with time_counter; the exit code is the microseconds.
BODY = f"""@x (table_new "A\\r\\nB\\r\\nC")
window_visible true
@t (time_counter)
@r 0
while while_cond=(< @r {ROWS})
  while_body
    window_value @r
    @c 0
    while while_cond=(< @c {COLUMNS})
      while_body
        window_value2 @c
        window_text "cell"
        @c (+ @c 1)
    @r (+ @r 1)
return_code (* 1000000 (- (time_counter) @t))
"""


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    kwine.current_display()  # the tests' display when one is up, else one of its own
    with kwine.TempDir() as tmp:
        exe = kwine.build_main(tmp, "table_bench", HEADER, BODY)
        kuvix, peer = [], []
        for _ in range(rounds):
            r = kwine.run(exe, timeout=120)
            if r.timed_out:
                raise SystemExit("the table bench did not end")
            kuvix.append(r.code / 1000.0)
            out = subprocess.run(["wine", str(kwine.WIN32_BIN / "kuvix_listview_fill.exe"), str(ROWS),
                                  str(COLUMNS)], env=kwine.wine_env(), capture_output=True, text=True,
                                 timeout=900).stdout
            peer.append(float(out.split()[0]))
    best, best_peer = min(kuvix), min(peer)
    print(f"table fill, {ROWS} x {COLUMNS} cells: kuvix {best:.1f} ms, list view {best_peer:.0f} ms, "
          f"ratio {best / best_peer:.4f}{'' if best <= 2000 else '  (over the 2 s target)'}")


if __name__ == "__main__":
    main()
