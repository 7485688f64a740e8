"""The mixer chain under Wine: with an ALSA file device, Wine's mixer lists an output and an input device
whose master line has a volume fader of 0 .. 65535; values set read back within one step. Without a
sound driver every list is empty and every number 0."""
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import kwine  # noqa: E402

HEADER = """language en id=9 codepage=1252
function main "Mixer"
  in
    command_line
  out
    return_code
  do
    console_on true
"""

BODY = r'''
console_write (text_add mixer_devices "|" mixer_destinations "|" mixer_controls "|")
console_write (text_add (text_format mixer_line_type) "|" (text_format mixer_control_type) "|")
mixer_value 0.5
console_write (text_add (text_format (* mixer_value 65535)) "|")
mixer_value 0.25
console_write (text_add (text_format (* mixer_value 65535)) "|")
mixer_controls "mute"
mixer_value 0.7
console_write (text_add (text_format mixer_value) "|")
mixer_value 0
console_write (text_add (text_format mixer_value) "|")
mixer_devices "no such device"
console_write (text_add mixer_destinations "|")
'''


def run(tmp, env):
    exe = kwine.build_main(tmp, "mixer", HEADER, BODY)
    result = kwine.run_piped(exe, env=env, cwd=tmp, timeout=30)
    assert result.code is not None, "the program did not end"
    return result.stdout.decode("latin-1").split("|")[:-1]


class Mixer(unittest.TestCase):
    def test_the_master_volume_of_an_alsa_device(self):
        with kwine.TempDir() as tmp:
            conf = tmp / "asound.conf"
            conf.write_text('pcm.!default {\n  type file\n  slave.pcm { type null }\n'
                            f'  file "{tmp / "capture.wav"}"\n  format "wav"\n}}\n')
            said = run(tmp, {"ALSA_CONFIG_PATH": str(conf),
                             "WINEDLLOVERRIDES": "mscoree,mshtml=;winepulse.drv=d"})
        devices, destinations, controls, line_type, control_type = said[:5]
        self.assertEqual(len(devices.split("\r\n")), 3, devices)  # two devices, each line ended
        self.assertTrue(destinations.endswith("\r\n") and destinations.strip(), destinations)
        self.assertEqual(controls, "Volume\r\nMute\r\n")
        self.assertEqual(int(line_type), 4)  # speakers
        self.assertEqual(int(control_type), 0x50030001)  # a volume fader
        half, quarter = float(said[5]), float(said[6])
        self.assertLessEqual(abs(half - 0.5 * 65535), 1)
        self.assertLessEqual(abs(quarter - 0.25 * 65535), 1)
        self.assertEqual(said[7:9], ["1", "0"])  # on/off: any value above half is on
        self.assertEqual(said[9], destinations)  # an unknown device keeps the current one

    def test_without_a_sound_driver_nothing_is_listed(self):
        with kwine.TempDir() as tmp:
            said = run(tmp, {"WINEDLLOVERRIDES": "mscoree,mshtml=;winepulse.drv=d;winealsa.drv=d"})
        self.assertEqual(said, ["", "", "", "0", "0", "0", "0", "0", "0", ""])


if __name__ == "__main__":
    unittest.main()
