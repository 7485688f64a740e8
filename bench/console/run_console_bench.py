#!/usr/bin/env python3
"""Console and process starts under Wine. 10 MB written by one console_write into a pipe against the
peer writing them with WriteFile (target: ratio within 1.2), and 50 process_start_wait of an empty
program against the peer's CreateProcess and wait (target: within 2). Each side times its own part
(the program with time_counter, the peer with the performance counter); the best of N rounds counts.

    bench/console/run_console_bench.py [rounds]
"""
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests/wine"))
import kwine  # noqa: E402

SIZE = 10 * 1000 * 1000
STARTS = 50

HEADER = """language en id=9 codepage=1252
text t = ""
number t0 = 0
function main "Console bench"
  in
    command_line
  out
    return_code
  do
    console_on true
"""

WRITE = f'''read_file_name "data.bin"
text_length_fixed {SIZE}
@t (file_text_fixed)
@t0 (time_counter)
console_write @t
console_error (text_format (* 1000 (- (time_counter) @t0)))
'''


def start_program(empty):
    return f'''@t0 (time_counter)
repeat {STARTS}
  while_body
    process_start_wait "{empty}"
console_error (text_format (* 1000 (- (time_counter) @t0)))
'''


def timed(result):
    if result.code is None:
        raise RuntimeError("a run did not end")
    return float(result.stderr.decode())


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    kwine.current_display()
    peer = kwine.WIN32_BIN / "kuvix-console-peer.exe"
    empty = kwine.windows_path(kwine.WIN32_BIN / "exit-with.exe").replace("\\", "\\\\") + " 0"
    with tempfile.TemporaryDirectory(prefix="kuvix-console-bench-") as folder:
        tmp = Path(folder)
        payload = bytes(32 + (i * 7) % 90 for i in range(SIZE))  # printable: the same in both code pages
        (tmp / "data.bin").write_bytes(payload)
        writer = kwine.build_main(tmp, "write", HEADER, WRITE)
        starter = kwine.build_main(tmp, "start", HEADER, start_program(empty))
        write_k, write_p, start_k, start_p = [], [], [], []
        for _ in range(rounds):
            r = kwine.run_piped(writer, cwd=tmp, timeout=120)
            if r.stdout != payload:
                raise RuntimeError("the program's bytes arrived changed")
            write_k.append(timed(r))
            write_p.append(timed(kwine.run_piped(peer, args=("write", kwine.windows_path(tmp / "data.bin")),
                                                 cwd=tmp, timeout=120)))
            start_k.append(timed(kwine.run_piped(starter, cwd=tmp, timeout=300)))
            start_p.append(timed(kwine.run_piped(peer, args=("start", str(STARTS), empty.replace("\\\\", "\\")),
                                                 cwd=tmp, timeout=300)))
    wk, wp, sk, sp = min(write_k), min(write_p), min(start_k), min(start_p)
    print(f"console_write 10 MB: {wk:.1f} ms   WriteFile: {wp:.1f} ms   ratio: {wk / wp:.2f} (target <= 1.2)")
    print(f"process_start_wait x{STARTS}: {sk:.1f} ms   CreateProcess + wait: {sp:.1f} ms   "
          f"ratio: {sk / sp:.2f} (target <= 2)")


if __name__ == "__main__":
    main()
