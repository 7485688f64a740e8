#!/usr/bin/env python3
"""Runs the same small algorithms as Kuvix programs (under Wine, through the launcher), in Lua 5.4 and in
Python 3, side by side, and prints each one's time and the speed ratio of Kuvix to each peer.

    bench/interpreters/run.py [--runs N] [name ...]

Each program runs N times in a row (default 3) and its best time counts. The start-up time of the empty program of
each language (empty.kvs, empty.lua, empty.py) is subtracted. The Kuvix program's exit code and the peers'
printed results must agree. Uses build/host/bin (kuvix-asm, kuvix-join) and build/win32/bin (kuvix.exe,
kuvix-launch.exe); KUVIX_HOST_BIN and KUVIX_WIN32_BIN override them. Without a usable DISPLAY a private
Xvfb display is started for the run.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]
HOST_BIN = Path(os.environ.get("KUVIX_HOST_BIN", REPO / "build/host/bin"))
WIN32_BIN = Path(os.environ.get("KUVIX_WIN32_BIN", REPO / "build/win32/bin"))
PREFIX = Path(os.environ.get("KUVIX_WINEPREFIX", REPO / ".deps/wineprefix"))
BENCHMARKS = ["fib", "loops", "sieve", "text"]


def display_alive(display):
    return subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def private_display():
    for n in range(150, 300):
        if not Path(f"/tmp/.X{n}-lock").exists() and not Path(f"/tmp/.X11-unix/X{n}").exists():
            display = f":{n}"
            proc = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(100):
                if display_alive(display):
                    return display, proc
                time.sleep(0.05)
            proc.kill()
            break
    sys.exit("no X display could be started")


def wine_env(display):
    env = dict(os.environ)
    env.update(WINEPREFIX=str(PREFIX), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY=display)
    return env


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def timed(cmd, env=None, attempts=3):
    """Wall time of one run and its output. A run that fails is tried again: a Wine prefix shared with
    other users may lose its wineserver under a run."""
    for attempt in range(attempts):
        start = time.perf_counter()
        proc = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        seconds = time.perf_counter() - start
        if proc.returncode == 0:
            return seconds, proc.stdout
    sys.exit(f"{' '.join(cmd)} failed {attempts} times (exit status {proc.returncode})")


def kuvix_runner(tmp, env):
    def build(name):
        image = tmp / f"{name}.kuv"
        exe = tmp / f"{name}.exe"
        subprocess.run([str(HOST_BIN / "kuvix-asm"), str(HERE / f"{name}.kvs"), "-o", str(image)], check=True)
        subprocess.run([str(HOST_BIN / "kuvix-join"), str(WIN32_BIN / "kuvix.exe"), str(image), str(exe)],
                       check=True, stdout=subprocess.DEVNULL)
        return exe

    def run(name):
        exe = build(name)
        cmd = ["wine", str(WIN32_BIN / "kuvix-launch.exe"), "600000", windows_path(exe)]
        seconds, out = timed(cmd, env)
        codes = [line.split()[1] for line in out.splitlines() if line.startswith("exit ")]
        return seconds, codes[0] if codes else "?"

    return run


def interpreter_runner(command, suffix):
    def run(name):
        seconds, out = timed([command, str(HERE / f"{name}{suffix}")])
        return seconds, out.strip()

    return run


def best_of_each(peers, name, runs):
    """Each peer's best time of the program and its first result. Each peer runs its runs in a row: a
    run right after another peer's (a Python run that filled and freed a large list, say) measures that
    peer's after-effects too, by up to half the sieve's time under Wine."""
    seconds, results = {}, {}
    for peer, run in peers.items():
        outcomes = [run(name) for _ in range(runs)]
        seconds[peer] = min(took for took, _ in outcomes)
        results[peer] = outcomes[0][1]
    return seconds, results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("names", nargs="*", default=BENCHMARKS)
    args = parser.parse_args()
    for tool in ("wine", "lua5.4", "python3"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} not found (scripts/setup.sh installs it)")

    display = os.environ.get("DISPLAY", "")
    xvfb = None
    if not display or not display_alive(display):
        display, xvfb = private_display()
    env = wine_env(display)
    # One wineserver for the whole run: without it, a peer's run of some seconds outlasts the server's
    # linger time and the next Kuvix run would pay for starting it again.
    subprocess.Popen(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        with tempfile.TemporaryDirectory(prefix="kuvix-bench-") as tmp_name:
            peers = {
                "kuvix": kuvix_runner(Path(tmp_name), env),
                "lua": interpreter_runner("lua5.4", ".lua"),
                "python": interpreter_runner("python3", ".py"),
            }
            # The first Wine start also starts the prefix's services: not part of any measurement.
            peers["kuvix"]("empty")
            startup, _ = best_of_each(peers, "empty", args.runs)
            print(f"start-up subtracted: " + ", ".join(f"{p} {s:.3f} s" for p, s in startup.items()))
            print(f"{'benchmark':<10}{'kuvix s':>10}{'lua s':>10}{'python s':>10}{'lua/kuvix':>12}"
                  f"{'python/kuvix':>14}  result")
            failed = False
            for name in args.names:
                seconds, results = best_of_each(peers, name, args.runs)
                times = {peer: max(seconds[peer] - startup[peer], 1e-3) for peer in peers}
                agree = len(set(results.values())) == 1
                failed |= not agree
                print(f"{name:<10}{times['kuvix']:>10.3f}{times['lua']:>10.3f}{times['python']:>10.3f}"
                      f"{times['lua'] / times['kuvix']:>12.2f}{times['python'] / times['kuvix']:>14.2f}  "
                      + (results["kuvix"] if agree else f"DISAGREE {results}"))
            print("ratios are peer time / Kuvix time: above 1 means Kuvix is faster")
            return 1 if failed else 0
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        if xvfb is not None:
            xvfb.kill()


if __name__ == "__main__":
    sys.exit(main())
