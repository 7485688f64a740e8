#!/usr/bin/env python3
"""Network sessions under Wine, on 127.0.0.1 with discovery held to loopback: two run-times (an echo
hosting the session and a ping joining it) against two raw Winsock programs (kuvix_net_bench.exe
--raw-echo and --raw-ping) doing the same over plain UDP: the round trip of a small message (target:
within 2 ticks) and 1000 messages sent at about 500 a second (target: none lost). Then the in-process
comparison of kuvix_net_bench.exe, with the servicing time of a tick (target: at most 1 ms).

    bench/net/run_net_bench.py
"""
import struct
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests/wine"))
import kwine  # noqa: E402

ENV = {"KUVIX_NET_DISCOVERY": "loopback"}
ROUND_TRIPS = 1000
BURST = 1000
PER_WAIT = 28
TICK_MS = 30  # the run-time's timer period on these machines (30 or 60 ms, chosen at start-up)

HEADER = """language en id=9 codepage=1252
number n = 0
number i = 0
number k = 0
number v = 0
number from = -1
number t0 = 0
number count = 0
truth go = true
function main "Network bench"
  in
    command_line
  out
    return_code
  do
"""

# Hosts the session; sends back every number below the burst mark, counts the others, ends at -1.
ECHO = f"""net_connection "tcp"
net_session "Bench"
net_player "Echo"
@t0 (time_counter)
while while_cond=(and @go (< (- (time_counter) @t0) 60))
  while_body
    @from (net_receive)
    if if_cond=(>= @from 0)
      if_then
        @v (net_number)
        if if_cond=(= @v -1)
          if_then
            @go false
        if if_cond=(>= @v 1000000)
          if_then
            @count (+ @count 1)
          if_else
            if if_cond=(>= @v 0)
              if_then
                net_number @v
                net_send @from
return_code @count
"""

# Joins, times the round trips (each waiting at most a second), then sends the burst; writes the
# round trip and the burst's duration in seconds, and the pings lost.
PING = f"""net_connection "tcp"
@i 0
while while_cond=(and (not (text_equal (net_sessions) "Bench\\r\\n")) (< @i 100))
  while_body
    wait 0.055
    @i (+ @i 1)
net_session "Bench"
net_player "Ping"
wait 0.5
@t0 (time_counter)
@k 0
while while_cond=(< @k {ROUND_TRIPS})
  while_body
    net_number @k
    net_send 0
    @from -1
    @v (time_counter)
    while while_cond=(and (not (= @from 0)) (< (- (time_counter) @v) 1))
      while_body
        @from (net_receive)
    if if_cond=(not (= @from 0))
      if_then
        @n (+ @n 1)
    @k (+ @k 1)
@v (/ (- (time_counter) @t0) {ROUND_TRIPS})
write_file_name "ping.bin"
file_double @v
@t0 (time_counter)
@k 0
while while_cond=(< @k {BURST})
  while_body
    net_number (+ 1000000 @k)
    net_send 0
    @k (+ @k 1)
    if if_cond=(= (mod @k {PER_WAIT}) 0)
      if_then
        wait 0.055
file_double (- (time_counter) @t0)
write_file_name ""
wait 0.2
net_number -1
net_send 0
wait 0.2
return_code @n
"""


def runtimes(tmp):
    echo = kwine.build_main(tmp, "echo", HEADER, ECHO)
    ping = kwine.build_main(tmp, "ping", HEADER, PING)
    e = kwine.start(echo, cwd=tmp, env=ENV, timeout=90)
    time.sleep(0.5)
    p = kwine.start(ping, cwd=tmp, env=ENV, timeout=90)
    lost = kwine.finish(p, timeout=90).code
    received = kwine.finish(e, timeout=90).code
    round_trip, burst = struct.unpack("<dd", (tmp / "ping.bin").read_bytes())
    return round_trip * 1e6, lost, received, burst


def raw(tmp):
    bench = kwine.WIN32_BIN / "kuvix_net_bench.exe"
    env = kwine.wine_env()
    port = "47790"
    e = subprocess.Popen(["wine", str(bench), "--raw-echo", port], env=env, stdout=subprocess.PIPE, text=True)
    time.sleep(0.5)
    p = subprocess.run(["wine", str(bench), "--raw-ping", port], env=env, stdout=subprocess.PIPE, text=True,
                       timeout=120)
    out, _ = e.communicate(timeout=120)
    fields = p.stdout.split()
    return float(fields[2]), int(fields[5]), int(out.split()[2]), float(fields[7])


def main():
    with kwine.TempDir() as tmp:
        rt_k, lost_k, got_k, burst_k = runtimes(tmp)
        rt_r, lost_r, got_r, burst_r = raw(tmp)
    print(f"{'':34} {'run-times':>14} {'raw Winsock':>14} {'ratio':>7}   target")
    print(f"{'round trip':34} {rt_k:11.1f} us {rt_r:11.1f} us {rt_k / rt_r:7.2f}   within 2 ticks "
          f"({2 * TICK_MS} ms): {'met' if rt_k < 2 * TICK_MS * 1000 and lost_k == 0 else 'MISSED'}"
          f" ({lost_k} of {ROUND_TRIPS} pings lost)")
    rate_k, rate_r = BURST / burst_k, BURST / burst_r
    print(f"{'1000 messages, received':34} {got_k:14d} {got_r:14d} {'':7}   none lost: "
          f"{'met' if got_k == BURST else 'MISSED'}")
    print(f"{'  sent at (messages a second)':34} {rate_k:14.0f} {rate_r:14.0f} {rate_k / rate_r:7.2f}")
    print()
    sys.stdout.flush()
    subprocess.run(["wine", str(kwine.WIN32_BIN / "kuvix_net_bench.exe")], env=dict(kwine.wine_env(), **ENV))


if __name__ == "__main__":
    main()
