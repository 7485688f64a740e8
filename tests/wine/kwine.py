"""The Wine test bench: runs the Win32 executables of the build under Wine on a private Xvfb display.

Tests import this module. Under CTest the fixture `wine.bench` has started the display and the
wineserver (see bench_start/bench_stop); run on its own, a test starts them itself.
"""
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import zlib
from dataclasses import dataclass
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
WIN32_BIN = Path(os.environ.get("KUVIX_WIN32_BIN", REPO / "build/win32/bin"))
HOST_BIN = Path(os.environ.get("KUVIX_HOST_BIN", REPO / "build/host/bin"))
PREFIX = Path(os.environ.get("KUVIX_WINEPREFIX", REPO / ".deps/wineprefix"))
STATE = Path(os.environ.get("KUVIX_BENCH_STATE", REPO / "build/wine-bench.display"))


def wine_env(display=None):
    env = dict(os.environ)
    env.update(WINEPREFIX=str(PREFIX), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    env["DISPLAY"] = display if display is not None else current_display()
    # Software 3D rendering takes a thread a processor unless told otherwise: two keep it from holding up
    # the tests beside it, some of which time what they see.
    env.setdefault("LP_NUM_THREADS", "2")
    env.pop("KUVIX_IMAGE", None)
    return env


def _lock_alive(lock):
    """Whether the X server that wrote this lock file still runs (a server takes over a stale lock)."""
    try:
        os.kill(int(lock.read_text().strip()), 0)
    except (OSError, ValueError):
        return False
    return True


def _free_display():
    for n in range(90, 300):
        lock = Path(f"/tmp/.X{n}-lock")
        if lock.exists():
            if not _lock_alive(lock):
                return n  # left by a server that was killed: a new one takes it over
        elif not Path(f"/tmp/.X11-unix/X{n}").exists():
            return n
    raise RuntimeError("no free X display number")


def _display_alive(display):
    return subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def start_display(width=1024, height=768, depth=24):
    """Starts a private Xvfb; returns (display, process)."""
    n = _free_display()
    display = f":{n}"
    proc = subprocess.Popen(["Xvfb", display, "-screen", "0", f"{width}x{height}x{depth}", "-nolisten", "tcp"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    for _ in range(100):
        if _display_alive(display):
            return display, proc
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    proc.kill()
    raise RuntimeError(f"Xvfb did not start on {display}")


def stop_display(proc):
    """Ends an Xvfb so that it removes its lock file and socket (a killed one leaves them behind, and
    the display numbers run out)."""
    proc.terminate()
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()


_own_display = None


def current_display():
    """The bench's display: the fixture's, else one started for this process."""
    global _own_display
    if STATE.exists():
        display = STATE.read_text().split()[0]
        if _display_alive(display):
            return display
    if _own_display is None:
        display, proc = start_display()
        _own_display = (display, proc)
        subprocess.run(["wineserver", "-k"], env=wine_env(display), stderr=subprocess.DEVNULL)
        _warm_up(wine_env(display))
        import atexit
        # Ended, not killed, so that the server removes its lock file.
        atexit.register(lambda: (subprocess.run(["wineserver", "-k"], env=wine_env(display),
                                                stderr=subprocess.DEVNULL), stop_display(proc)))
    return _own_display[0]


def _warm_up(env):
    """The first Wine process starts the prefix's services, which inherit its descriptors and outlive it:
    start them here with none, so that no test's output pipe stays open."""
    subprocess.run(["wine", "cmd.exe", "/c", "exit", "0"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


def bench_start():
    """CTest fixture set-up: one display and one persistent wineserver for all Wine tests."""
    subprocess.run([str(REPO / "scripts/wine-prefix.sh")], check=True, stdout=subprocess.DEVNULL)
    display, proc = start_display()
    env = wine_env(display)
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    # The wineserver stays up between tests; detached so that CTest does not wait for it.
    subprocess.Popen(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, start_new_session=True)
    _warm_up(env)
    STATE.parent.mkdir(parents=True, exist_ok=True)
    STATE.write_text(f"{display} {proc.pid}\n")


def bench_stop():
    if not STATE.exists():
        return
    display, pid = STATE.read_text().split()
    subprocess.run(["wineserver", "-k"], env=wine_env(display), stderr=subprocess.DEVNULL)
    try:
        os.kill(int(pid), 15)
    except ProcessLookupError:
        pass
    STATE.unlink()


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


@dataclass
class Result:
    code: int | None  # full 32-bit exit code; None on timeout
    stdout: str
    timed_out: bool


def start(exe, args=(), env=None, cwd=None, timeout=20):
    """Starts exe under the launcher without waiting; returns the Popen (read result with finish())."""
    launcher = WIN32_BIN / "kuvix-launch.exe"
    cmd = ["wine", str(launcher), str(int(timeout * 1000)), windows_path(exe), *args]
    e = wine_env()
    if env:
        e.update(env)
    return subprocess.Popen(cmd, env=e, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def finish(proc, timeout=20):
    out, _ = proc.communicate(timeout=timeout + 30)
    code = None
    timed_out = False
    for line in out.splitlines():
        if line.startswith("exit "):
            code = int(line.split()[1])
        elif line.strip() == "timeout":
            timed_out = True
    if code is None and not timed_out:
        raise RuntimeError(f"launcher gave no exit code: {out!r}")
    return Result(code, out, timed_out)


def run(exe, args=(), env=None, cwd=None, timeout=20):
    """Runs exe under Wine and returns its full exit code."""
    return finish(start(exe, args, env, cwd, timeout), timeout)


@dataclass
class PipedResult:
    code: int | None  # None on timeout
    stdout: bytes     # what the program wrote to its standard output
    stderr: bytes


def run_piped(exe, stdin=b"", args=(), env=None, cwd=None, timeout=20):
    """Runs exe with pipes for its standard handles: stdin is fed into the first, and what it writes to
    the others comes back."""
    with TempDir() as tmp:
        names = [tmp / "stdin", tmp / "stdout", tmp / "stderr"]
        names[0].write_bytes(stdin)
        launcher = WIN32_BIN / "kuvix-launch.exe"
        cmd = ["wine", str(launcher), "--pipes", *(windows_path(n) for n in names), str(int(timeout * 1000)),
               windows_path(exe), *args]
        e = wine_env()
        e.update(env or {})
        proc = subprocess.Popen(cmd, env=e, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        result = finish(proc, timeout)
        return PipedResult(result.code, names[1].read_bytes() if names[1].exists() else b"",
                           names[2].read_bytes() if names[2].exists() else b"")


def host_tool(name):
    return HOST_BIN / name


def join(image_path, out_path, runtime="kuvix.exe", unchecked=False):
    cmd = [str(host_tool("kuvix-join"))]
    if unchecked:
        cmd.append("--unchecked")
    cmd += [str(WIN32_BIN / runtime), str(image_path), str(out_path)]
    subprocess.run(cmd, check=True)
    return Path(out_path)


def build_main(tmp, name, header, body):
    """Assembles and joins a program made of header (its declarations and the main function's head) and
    the given lines as the main function's commands; the source and the image are removed again (some
    tests list the folder). Returns the executable's path."""
    lines = "".join("    " + line + "\n" for line in body.strip("\n").splitlines())
    source = Path(tmp) / f"{name}.kvs"
    source.write_text(header + lines, encoding="utf-8")
    image = Path(tmp) / f"{name}.kuv"
    subprocess.run([str(host_tool("kuvix-asm")), str(source), "-o", str(image)], check=True)
    exe = join(image, Path(tmp) / f"{name}.exe")
    source.unlink()
    image.unlink()
    return exe


class TempDir:
    """A temporary folder for one test, removed afterwards."""

    def __enter__(self):
        self.path = Path(tempfile.mkdtemp(prefix="kuvix-test-"))
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


class FolderTestCase(unittest.TestCase):
    """Test cases that share one temporary folder, cls.tmp, made before the first and removed after the
    last."""

    @classmethod
    def setUpClass(cls):
        cls.tmp_dir = TempDir()
        cls.tmp = cls.tmp_dir.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.tmp_dir.__exit__(None, None, None)


def find_window(title, timeout=10.0, display=None):
    """The X window id of a visible window with this exact title, or None."""
    env = dict(os.environ, DISPLAY=display or current_display())
    deadline = time.time() + timeout
    while time.time() < deadline:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=env,
                           capture_output=True, text=True)
        ids = r.stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.1)
    return None


def start_with_window(exe, args, title, timeout=30, window_timeout=15, cwd=None):
    """Starts exe and waits for its window; returns (process, window id), or (None, None).

    On a loaded machine Wine has been seen to start a GUI process without mapping its window; one more
    start tells that apart from a window that is never shown."""
    for attempt in range(2):
        proc = start(exe, args, cwd=cwd, timeout=timeout)
        window = find_window(title, timeout=window_timeout)
        if window is not None:
            return proc, window
        proc.kill()
        out, err = proc.communicate()
        print(f"attempt {attempt + 1}: no window {title!r}; launcher said {out!r} {err!r}")
    return None, None


def xdotool(*args, display=None):
    env = dict(os.environ, DISPLAY=display or current_display())
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True)


def screenshot(x, y, w, h):
    """The screen's pixels (r, g, b) in a rectangle, rows from the top, read from an xwd dump."""
    env = dict(os.environ, DISPLAY=current_display())
    dump = subprocess.run(["xwd", "-root", "-silent"], env=env, capture_output=True, check=True).stdout
    head = struct.unpack(">25I", dump[:100])
    header_size, width, height, byte_order = head[0], head[4], head[5], head[7]
    size, line, masks, colors = head[11] // 8, head[12], head[14:17], head[19]
    assert size in (3, 4) and 0 <= x and x + w <= width and 0 <= y and y + h <= height, (head, x, y, w, h)
    data = dump[header_size + 12 * colors:]
    order = "little" if byte_order == 0 else "big"
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    rows = []
    for r in range(y, y + h):
        at = r * line + size * x
        values = (int.from_bytes(data[at + size * c:at + size * c + size], order) for c in range(w))
        rows.append([tuple((v & m) >> s for m, s in zip(masks, shifts)) for v in values])
    return rows


def write_png(path, rows):
    """Writes rows of (r, g, b), the top row first, as an 8-bit RGB PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                           chunk(b"IEND", b""))
