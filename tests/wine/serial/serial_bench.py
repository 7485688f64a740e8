"""A socat pty pair for the serial tests: end A is linked as COM7 and COM12 in the prefix's dosdevices,
and the test talks to the port through end B."""
import os
import subprocess
import sys
import time
import tty
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import kwine  # noqa: E402

HEADER = """language en id=9 codepage=1252
number n = 0
number i = 0
number v = 0
number t0 = 0
text t = ""
function main "Serial"
  in
    command_line
  out
    return_code
  do
"""

PORT_NAMES = ("com7", "com12")


def build(tmp, name, body):
    """A program whose main function runs the given lines, with the variables of HEADER."""
    return kwine.build_main(tmp, name, HEADER, body)


class PtyPair:
    """socat's two linked ptys, with end A in the prefix as COM7 and COM12 and end B opened raw here."""

    def __init__(self, folder):
        self.a = Path(folder) / "A"
        self.b = Path(folder) / "B"
        self.socat = subprocess.Popen(
            ["socat", f"pty,raw,echo=0,link={self.a}", f"pty,raw,echo=0,link={self.b}"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while not (self.a.exists() and self.b.exists()):
            if time.time() > deadline or self.socat.poll() is not None:
                self.socat.kill()
                raise RuntimeError("socat did not make its ptys")
            time.sleep(0.02)
        self.fd = os.open(self.b, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.fd)
        self.links = []
        dosdevices = kwine.PREFIX / "dosdevices"
        for name in PORT_NAMES:
            link = dosdevices / name
            if link.is_symlink() or link.exists():
                link.unlink()
            link.symlink_to(self.a)
            self.links.append(link)

    def close(self):
        for link in self.links:
            if link.is_symlink():
                link.unlink()
        os.close(self.fd)
        self.socat.terminate()
        self.socat.wait(timeout=10)

    def send(self, data):
        os.write(self.fd, bytes(data))

    def receive(self, count, timeout=10.0):
        """Up to count bytes from the line, waiting at most timeout seconds for them all."""
        data = b""
        deadline = time.time() + timeout
        while len(data) < count and time.time() < deadline:
            try:
                data += os.read(self.fd, count - len(data))
            except BlockingIOError:
                time.sleep(0.005)
        return data

    def drain(self):
        while True:
            try:
                if not os.read(self.fd, 4096):
                    return
            except BlockingIOError:
                return

    def stty(self):
        return subprocess.run(["stty", "-a", "-F", str(self.a)], capture_output=True, text=True).stdout


SHIM_SOURCE = Path(__file__).resolve().parent / "termios_shim.c"


def build_shim(folder):
    """The termios shim for 32- and 64-bit processes; returns the LD_PRELOAD value ($LIB picks one)."""
    for arch, flags in (("i386-linux-gnu", ["-m32"]), ("x86_64-linux-gnu", [])):
        target = Path(folder) / "lib" / arch
        target.mkdir(parents=True, exist_ok=True)
        subprocess.run(["gcc", *flags, "-O2", "-shared", "-fPIC", "-o", str(target / "termios_shim.so"),
                        str(SHIM_SOURCE), "-ldl"], check=True)
    return f"{folder}/$LIB/termios_shim.so"


# Waits (at most 10 s) until a byte has come in.
WAIT_FOR_INPUT = """@i 0
while while_cond=(and (not (serial_received)) (< @i 200))
  while_body
    @i (+ @i 1)
    wait 0.05"""
