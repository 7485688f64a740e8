"""Serial ports under Wine: programs open COM7 and COM12, which are one end (A) of a socat pty pair, and the
test reads and feeds the other end (B). A Linux pty forces 8 data bits and no parity, so the programs run
with a termios shim that keeps what was asked for on a pty and logs it; speed and stop bits are the pty's
own, read with stty."""
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
sys.path.insert(0, str(Path(__file__).resolve().parent))
import kwine  # noqa: E402
import serial_bench  # noqa: E402
from serial_bench import WAIT_FOR_INPUT  # noqa: E402


class SerialPorts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp_dir = kwine.TempDir()
        cls.tmp = cls.tmp_dir.__enter__()
        cls.preload = serial_bench.build_shim(cls.tmp / "shim")
        cls.log = cls.tmp / "termios.log"
        cls.pair = serial_bench.PtyPair(cls.tmp)

    @classmethod
    def tearDownClass(cls):
        cls.pair.close()
        cls.tmp_dir.__exit__(None, None, None)

    def setUp(self):
        self.pair.drain()
        self.log.unlink(missing_ok=True)

    def start(self, name, body):
        exe = serial_bench.build(self.tmp, name, body)
        env = {"LD_PRELOAD": self.preload, "KUVIX_TERMIOS_LOG": str(self.log)}
        return kwine.start(exe, cwd=self.tmp, env=env, timeout=30)

    def finish(self, proc):
        result = kwine.finish(proc, timeout=30)
        self.assertFalse(result.timed_out, "the program did not end")
        return result.code

    def run_program(self, name, body):
        return self.finish(self.start(name, body))

    def test_open_takes_ports_and_refuses_what_is_no_port(self):
        plain = self.tmp / "plain.txt"
        plain.write_bytes(b"not a port")
        code = self.run_program("open", rf'''
if if_cond=(= (serial_open "co m7 ") 0)
  if_then
    @n (+ @n 1)
if if_cond=(= (serial_open "COM7") -1)
  if_then
    @n (+ @n 2)
serial_close 0
if if_cond=(= (serial_open "COM12") 0)
  if_then
    @n (+ @n 4)
if if_cond=(= (serial_open "NUL") -1)
  if_then
    @n (+ @n 8)
if if_cond=(= (serial_open "CON") -1)
  if_then
    @n (+ @n 16)
if if_cond=(= (serial_open "{kwine.windows_path(plain).replace(chr(92), chr(92) * 2)}") -1)
  if_then
    @n (+ @n 32)
if if_cond=(= (serial_port) 0)
  if_then
    @n (+ @n 64)
return_code @n
''')
        self.assertEqual(code, 127, f"failed checks: {127 & ~code:#b}")

    def test_line_settings_reach_the_device_and_read_back(self):
        proc = self.start("settings", f'''
@v (serial_open "COM7")
serial_baud 9600
serial_bits 7
serial_parity 2
serial_stop2 true
serial_byte 1
{WAIT_FOR_INPUT}
if if_cond=(= (serial_baud) 9600)
  if_then
    @n (+ @n 1)
if if_cond=(= (serial_bits) 7)
  if_then
    @n (+ @n 2)
if if_cond=(= (serial_parity) 2)
  if_then
    @n (+ @n 4)
if if_cond=(serial_stop2)
  if_then
    @n (+ @n 8)
return_code @n
''')
        self.assertEqual(self.pair.receive(1), b"\x01")
        stty = self.pair.stty().split()
        self.pair.send(b"x")
        code = self.finish(proc)
        self.assertIn("9600", stty)
        self.assertIn("cstopb", stty)
        self.assertEqual(self.log.read_text().splitlines()[-1], "9600 cs7 parenb -parodd cstopb")
        self.assertEqual(code, 15, f"failed checks: {15 & ~code:#b}")

    def test_seven_data_bits_mask_what_is_sent(self):
        code = self.run_program("seven", '''
@v (serial_open "COM7")
serial_bits 7
serial_byte 200
serial_text "é"
return_code (serial_bits)
''')
        self.assertEqual(code, 7)
        self.assertEqual(self.pair.receive(2), b"\x48\x69")

    def test_every_byte_value_arrives_in_order(self):
        proc = self.start("all_bytes", f'''
@v (serial_open "COM7")
serial_byte 1
{WAIT_FOR_INPUT}
write_file_name "got.bin"
@i 0
while while_cond=(< @i 256)
  while_body
    file_uint8 (serial_byte)
    @i (+ @i 1)
write_file_name ""
return_code 1
''')
        self.assertEqual(self.pair.receive(1), b"\x01")
        self.pair.send(range(256))
        self.assertEqual(self.finish(proc), 1)
        self.assertEqual((self.tmp / "got.bin").read_bytes(), bytes(range(256)))

    def test_a_read_with_nothing_waiting_gives_zero_after_the_time_out(self):
        code = self.run_program("time_out", '''
@v (serial_open "COM7")
@t0 (time_counter)
@v (serial_byte)
@n (* 1000 (- (time_counter) @t0))
if if_cond=(not (= @v 0))
  if_then
    @n 9999
return_code @n
''')
        self.assertTrue(90 <= code <= 300, f"{code} ms")

    def test_five_data_bits_read_as_letters(self):
        proc = self.start("five", f'''
@v (serial_open "COM7")
serial_bits 5
serial_byte 82
{WAIT_FOR_INPUT}
if if_cond=(text_equal (serial_text) "A")
  if_then
    @n (+ @n 1)
if if_cond=(= (serial_byte) 1)
  if_then
    @n (+ @n 2)
if if_cond=(text_equal (serial_text) "@")
  if_then
    @n (+ @n 4)
return_code @n
''')
        self.assertEqual(self.pair.receive(1), b"\x12")  # 82 masked to 5 bits
        self.pair.send(b"\x01\x21")
        code = self.finish(proc)
        self.assertEqual(code, 7, f"failed checks: {7 & ~code:#b}")

    def test_settings_clamp_and_the_port_stays_on_an_open_one(self):
        code = self.run_program("clamps", '''
@v (serial_open "COM7")
serial_bits 9
if if_cond=(= (serial_bits) 8)
  if_then
    @n (+ @n 1)
serial_bits 4
if if_cond=(= (serial_bits) 5)
  if_then
    @n (+ @n 2)
serial_parity 2
serial_parity 7
if if_cond=(= (serial_parity) 0)
  if_then
    @n (+ @n 4)
serial_parity 1
serial_parity -1
if if_cond=(= (serial_parity) 0)
  if_then
    @n (+ @n 8)
serial_port 5
if if_cond=(= (serial_port) 0)
  if_then
    @n (+ @n 16)
return_code @n
''')
        self.assertEqual(code, 31, f"failed checks: {31 & ~code:#b}")

    def test_modem_lines_of_a_pty_read_off_and_setting_them_fails_quietly(self):
        code = self.run_program("modem", '''
@v (serial_open "COM7")
serial_cts true
serial_dsr true
if if_cond=(and (not (serial_cts)) (not (serial_dsr)))
  if_then
    @n (+ @n 1)
serial_cts false
serial_dsr false
serial_byte 65
return_code (+ @n 2)
''')
        self.assertEqual(code, 3)
        self.assertEqual(self.pair.receive(1), b"A")


if __name__ == "__main__":
    unittest.main(verbosity=2)
