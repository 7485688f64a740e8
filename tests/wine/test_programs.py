"""Program tests: every tests/programs/<subsystem>/*.kvs, and every example, is assembled, joined and run
under Wine.

A program states what it expects in its leading comment lines:
    # expect: exit 120
The runner starts all programs at once and checks each exit code. Programs that expect 253 run out of
memory and show the out-of-memory box: oom/test_oom_programs.py runs them, one at a time. A game waits
for a player and names the test that plays it instead:
    # expect: played by tests/wine/examples/test_game.py
"""
import re
import subprocess
import unittest
from pathlib import Path

import kwine

PROGRAMS = kwine.REPO / "tests/programs"
EXAMPLES = kwine.REPO / "examples"
EXPECT = re.compile(r"^#\s*expect:\s*exit\s+(\d+)\s*$")
PLAYED = re.compile(r"^#\s*expect:\s*played by\s+(\S+)\s*$")
OUT_OF_MEMORY = 253


def expectation(source):
    for line in source.read_text(encoding="utf-8").splitlines():
        if not line.startswith("#"):
            break
        m = EXPECT.match(line)
        if m:
            return int(m.group(1))
        m = PLAYED.match(line)
        if m:
            return kwine.REPO / m.group(1)
    return None


class Programs(unittest.TestCase):
    def test_programs(self):
        sources = sorted(PROGRAMS.rglob("*.kvs")) + sorted(EXAMPLES.glob("*.kvs"))
        self.assertTrue(sources, "no programs found")
        with kwine.TempDir() as tmp:
            running = []
            for source in sources:
                expected = expectation(source)
                name = str(source.relative_to(kwine.REPO))
                if expected == OUT_OF_MEMORY:
                    continue
                if isinstance(expected, Path):
                    if not expected.is_file():
                        running.append((name, None, f"{name}: played by {expected}, which does not exist"))
                    continue
                if expected is None:
                    running.append((name, None, f"{name}: no '# expect: exit N' line"))
                    continue
                key = f"{source.parent.name}-{source.stem}"
                image = tmp / f"{key}.kuv"
                asm = subprocess.run([str(kwine.host_tool("kuvix-asm")), str(source), "-o", str(image)],
                                     capture_output=True, text=True)
                if asm.returncode != 0:
                    running.append((name, None, asm.stderr.strip()))
                    continue
                exe = kwine.join(image, tmp / f"{key}.exe")
                # Programs that write files do it in their own folder.
                workdir = tmp / key
                workdir.mkdir()
                running.append((name, expected, kwine.start(exe, cwd=workdir, timeout=60)))
            for name, expected, proc in running:
                with self.subTest(name):
                    if expected is None:
                        self.fail(proc)
                    result = kwine.finish(proc, timeout=60)
                    self.assertFalse(result.timed_out, f"{name} did not end")
                    self.assertEqual(result.code, expected, name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
