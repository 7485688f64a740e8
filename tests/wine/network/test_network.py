"""Network sessions under Wine: kuvix.exe processes on 127.0.0.1 find a session, join it, exchange
values and texts, and leave; each reports through its exit code (one bit per check) and the files it
writes. Discovery is held to loopback by KUVIX_NET_DISCOVERY=loopback, so that no datagram leaves the
machine. A Python peer throws random datagrams at the discovery ports meanwhile."""
import os
import random
import socket
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import kwine  # noqa: E402


ENV = {"KUVIX_NET_DISCOVERY": "loopback"}
PORTS = range(47800, 47816)
CRLF = "\\r\\n"  # as the source format writes it

HEADER = """language en id=9 codepage=1252
number n = 0
number i = 0
number from = -1
text t = ""
function main "{title}"
  in
    command_line
  out
    return_code
  do
"""


def check(condition, bit):
    return f"""if if_cond=({condition})
  if_then
    @n (+ @n {bit})"""


def until(condition, seconds, also=""):
    """Waits (a tick of wait's 18.2 a second at a time, at most seconds) until the condition holds,
    running the command also after each wait."""
    also = f"\n    {also}" if also else ""
    return f"""@i 0
while while_cond=(and (not ({condition})) (< @i {int(seconds * 18.2)}))
  while_body
    wait 0.055{also}
    @i (+ @i 1)"""


def receive_from(sender, seconds):
    return "@from -1\n" + until(f"= @from {sender}", seconds, "@from (net_receive)")


def find_game(seconds):
    listed = f'text_equal (net_sessions) "Game{CRLF}"'
    return f"""net_connection "tcp"
{until(listed, seconds)}
{check(listed, 1)}"""


HOST = f"""net_connection "tcp"
{check('text_equal (net_connection) "Internet TCP/IP Connection"', 1)}
{check(f'text_equal (net_connections) "Internet TCP/IP Connection{CRLF}"', 2)}
net_session "Game"
net_player "Ann"
net_max_players 2
{check('and (net_host) (= (net_player_id) 0)', 4)}
{receive_from(1, 15)}
{check('= @from 1', 8)}
{check('= (net_number) 3.25', 16)}
{check('text_equal (net_text) "hi"', 32)}
{check('net_bool', 64)}
{check('= (net_byte) 255', 128)}
{check('and (= (net_number) 0) (text_equal (net_text) "")', 256)}
{check(f'text_equal (net_players) "Ann{CRLF}Ann 2{CRLF}"', 512)}
net_value3 20000
net_flag3 true
net_value1 -5
net_number 7
net_send 0
net_send
net_text "ack"
net_send 1
{receive_from(1, 15)}
{check('text_equal (net_text) "bye"', 1024)}
{until('file_exists "third_done.txt"', 20)}
net_session ""
{check('not (net_host)', 2048)}
return_code @n
"""

MEMBER = f"""{find_game(3)}
net_session "Game"
{check('and (text_equal (net_session) "Game") (not (net_host))', 2)}
net_player "Ann"
{check('and (text_equal (net_player) "Ann 2") (= (net_player_id) 1)', 4)}
write_file_name "joined.txt"
file_uint8 1
write_file_name ""
net_number 3.25
net_text "hi"
net_bool true
net_byte 300
net_send 0
{receive_from(0, 15)}
{check('text_equal (net_text) "ack"', 8)}
{until('= (net_value1) -5', 40 / 18)}
{check('and (= (net_value3) 16383) (net_flag3) (= (net_value1) -5)', 16)}
net_value1 7
{check('= (net_value1) -5', 32)}
net_text "bye"
net_send 0
{until('net_host', 25, '@from (net_receive)')}
{check('net_host', 64)}
return_code @n
"""

REFUSED = f"""{find_game(5)}
net_session "Game"
{check('text_equal (net_session) ""', 2)}
net_player "Cid"
{check('= (net_player_id) -1', 4)}
return_code @n
"""

TWIN_HOST = f"""net_connection "tcp"
net_session "Game"
net_player "Host"
{until('file_exists "stop.txt"', 20)}
{check('net_host', 1)}
return_code @n
"""

LISTER = f"""net_connection "tcp"
{until(f'text_equal (net_sessions) "Game{CRLF}Game 2{CRLF}"', 5)}
{check(f'text_equal (net_sessions) "Game{CRLF}Game 2{CRLF}"', 1)}
return_code @n
"""


class NetworkSessions(kwine.FolderTestCase):
    def build(self, name, body, title="NetGame"):
        return kwine.build_main(self.tmp, name, HEADER.format(title=title), body)

    def start(self, exe):
        return kwine.start(exe, cwd=self.tmp, env=ENV, timeout=40)

    def finish(self, proc):
        result = kwine.finish(proc, timeout=40)
        self.assertFalse(result.timed_out, "a program did not end")
        return result.code

    def wait_for(self, path, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline and not path.exists():
            time.sleep(0.05)
        return path.exists()

    def test_two_programs_join_exchange_and_leave_and_a_third_finds_it_full(self):
        host, member, refused = (self.build("host", HOST), self.build("member", MEMBER),
                                 self.build("refused", REFUSED))
        joined, third_done = self.tmp / "joined.txt", self.tmp / "third_done.txt"
        joined.unlink(missing_ok=True)
        third_done.unlink(missing_ok=True)
        a = self.start(host)
        time.sleep(0.5)
        b = self.start(member)
        self.assertTrue(self.wait_for(joined, 20), "the member did not join")
        noise(5000)
        c = self.start(refused)
        code_c = self.finish(c)
        third_done.write_bytes(b"")
        noise(5000)
        code_a, code_b = self.finish(a), self.finish(b)
        self.assertEqual(code_a, 4095, f"host: failed checks {4095 & ~code_a:#b}")
        self.assertEqual(code_b, 127, f"member: failed checks {127 & ~code_b:#b}")
        self.assertEqual(code_c, 7, f"third: failed checks {7 & ~code_c:#b}")

    def test_two_sessions_of_one_name_are_listed_apart(self):
        twin, lister = self.build("twin", TWIN_HOST), self.build("lister", LISTER)
        stop = self.tmp / "stop.txt"
        stop.unlink(missing_ok=True)
        hosts = [self.start(twin)]
        time.sleep(0.3)
        hosts.append(self.start(twin))
        code = self.finish(self.start(lister))
        stop.write_bytes(b"")
        host_codes = [self.finish(h) for h in hosts]
        self.assertEqual(code, 1)
        self.assertEqual(host_codes, [1, 1])

    def test_programs_of_another_title_do_not_meet(self):
        stop = self.tmp / "stop.txt"
        stop.unlink(missing_ok=True)
        host = self.start(self.build("twin", TWIN_HOST))
        other = self.build("other", f"""net_connection "tcp"
{until('not (text_equal (net_sessions) "")', 2)}
return_code (text_length (net_sessions))
""", title="Another game")
        code = self.finish(self.start(other))
        stop.write_bytes(b"")
        self.assertEqual(self.finish(host), 1)
        self.assertEqual(code, 0)


def namespace_allowed():
    return subprocess.run(["unshare", "-n", "-m", "true"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


@unittest.skipIf("KUVIX_NET_NAMESPACE" in os.environ, "already inside the namespace")
@unittest.skipUnless(namespace_allowed(), "unshare -n is not allowed here")
class InANamespaceWithOnlyLoopback(unittest.TestCase):
    """The same programs in a network namespace whose only interface is lo: nothing they send can leave
    the machine. They run with a display, a prefix, a wineserver and a /tmp of their own, started
    inside."""

    def test_sessions_work_with_loopback_alone(self):
        prefix = str(kwine.PREFIX) + "-netns"
        env = dict(os.environ, KUVIX_WINEPREFIX=prefix, KUVIX_NET_NAMESPACE="1",
                   KUVIX_BENCH_STATE=str(kwine.STATE) + ".netns-unused")
        subprocess.run([str(kwine.REPO / "scripts/wine-prefix.sh")], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        # A /tmp of its own too, so that the display, the wineserver's socket and the test folders stay
        # inside; unless the checkout or its prefix lies in /tmp, which a fresh /tmp would hide.
        below_tmp = any(str(p.resolve()).startswith("/tmp/") for p in (kwine.REPO, Path(prefix)))
        own_tmp = "" if below_tmp else "mount -t tmpfs tmpfs /tmp && "
        inner = (f"{own_tmp}ip link set lo up && [ \"$(ip -o link | wc -l)\" = 1 ] && "
                 f"exec {sys.executable} {Path(__file__).resolve()} NetworkSessions")
        r = subprocess.run(["unshare", "-n", "-m", "sh", "-c", inner], env=env, capture_output=True, text=True,
                           timeout=500)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("OK", r.stderr)


def noise(count):
    """Random datagrams, some with the layer's magic, at the discovery ports on 127.0.0.1."""
    rng = random.Random(24)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        for i in range(count):
            data = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 120)))
            if i % 3 == 0:
                data = b"KVN1" + bytes([1 + i % 3]) + data
            try:
                s.sendto(data, ("127.0.0.1", PORTS[i % len(PORTS)]))
            except OSError:
                pass


if __name__ == "__main__":
    unittest.main()
