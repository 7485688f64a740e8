"""The message box, the text-input dialog and the file dialogs under Wine, driven from outside: a probe
reads the dialog (default button, sizes, texts, filter names) and xdotool types into it; the program
reports what it got on its standard output."""
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import kwine  # noqa: E402

RUN_ALONE = True

HEADER = """language en id=9 codepage=1252
text t = ""
function main "Dialogs"
  in
    command_line
  out
    return_code
  do
    console_on true
"""


class Dialog:
    """A program showing a dialog: start it, probe the dialog, answer it, read what the program says."""

    def __init__(self, tmp, name, body):
        exe = kwine.build_main(tmp, name, HEADER, body)
        self.names = [tmp / "stdin", tmp / "stdout", tmp / "stderr"]
        self.names[0].write_bytes(b"")
        cmd = ["wine", str(kwine.WIN32_BIN / "kuvix-launch.exe"), "--pipes",
               *(kwine.windows_path(n) for n in self.names), "30000", kwine.windows_path(exe)]
        self.proc = subprocess.Popen(cmd, env=kwine.wine_env(), cwd=tmp, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)

    def probe(self, title, *units):
        r = subprocess.run(["wine", str(kwine.WIN32_BIN / "kuvix-probe.exe"), title, *map(str, units)],
                           env=kwine.wine_env(), capture_output=True, timeout=60)
        facts = r.stdout.decode("utf-8", "replace").splitlines()
        if r.returncode != 0:
            self.proc.kill()
            raise AssertionError(f"no dialog {title!r}")
        return facts

    def keys(self, title, *actions):
        window = kwine.find_window(title)
        if window is None:
            self.proc.kill()
            raise AssertionError(f"no window {title!r}")
        kwine.xdotool("windowfocus", "--sync", window)
        time.sleep(0.3)
        for kind, value in actions:
            kwine.xdotool(kind, value)
            time.sleep(0.2)

    def cancel(self, title, attempts=3):
        """Escape into the dialog until the program ends: without a window manager a key sent right after
        the focus moved is sometimes taken by no window at all."""
        for _ in range(attempts):
            self.keys(title, ("key", "Escape"))
            deadline = time.time() + 5
            while time.time() < deadline and self.proc.poll() is None:
                time.sleep(0.1)
            if self.proc.poll() is not None or kwine.find_window(title, timeout=1) is None:
                return

    def result(self):
        r = kwine.finish(self.proc, 30)
        if r.code is None:
            raise AssertionError("the program did not end")
        return r.code, self.names[1].read_bytes().decode("latin-1")


def fact(facts, head):
    """The fields of every fact line that starts with head."""
    return [line.split()[1:] for line in facts if line.split()[:1] == [head]]


class MessageBox(unittest.TestCase):
    def test_the_default_button_is_clamped_to_the_last_and_return_presses_it(self):
        with kwine.TempDir() as tmp:
            d = Dialog(tmp, "box", 'return_code (message_box dialog_caption="L1\\r\\nL2" '
                                   'message_box_message="Go on?" message_box_buttons=3 message_box_default=9)')
            facts = d.probe("L1")
            buttons = {int(f[0]): (int(f[2], 16), " ".join(f[5:])) for f in fact(facts, "child") if f[1] == "Button"}
            self.assertEqual(sorted(buttons), [2, 6, 7])  # Yes, No and Cancel
            # The third button is the default: the dialog's default id, or the default push style
            # the focus gives it.
            defid = int(fact(facts, "defid")[0][0])
            self.assertTrue(defid == 2 or buttons[2][0] & 0xF == 1, facts)
            d.keys("L1", ("key", "Return"))
            code, _ = d.result()
            self.assertEqual(code, 2)


class InputBox(unittest.TestCase):
    BODY = ('@t (input_box dialog_caption="Ask" input_box_line1="First" input_box_line2="Second" '
            'input_box_line3="Third" input_box_initial="abc")\n'
            'console_write (text_add "[" @t "]")')

    def test_layout_and_texts(self):
        with kwine.TempDir() as tmp:
            d = Dialog(tmp, "layout", self.BODY)
            facts = d.probe("Ask", 246, 82, 50, 14, 241, 12)
            units = {(int(f[0]), int(f[1])): (int(f[2]), int(f[3])) for f in fact(facts, "units")}
            children = {int(f[0]): f for f in fact(facts, "child")}
            self.assertEqual(tuple(map(int, fact(facts, "client")[0])), units[(246, 82)])
            for button in (1, 2):
                self.assertEqual((int(children[button][3]), int(children[button][4])), units[(50, 14)])
            self.assertEqual(" ".join(children[2][5:]), "Cancel")  # the language's word
            self.assertEqual([" ".join(children[i][5:]) for i in (101, 102, 103)], ["First", "Second", "Third"])
            self.assertEqual(int(fact(facts, "defid")[0][0]), 1)
            d.keys("Ask", ("key", "Escape"))
            self.assertEqual(d.result()[1], "[]")

    def test_typing_replaces_the_initial_text_and_cancel_gives_nothing(self):
        for actions, said in [([("type", "xyz"), ("key", "Return")], "[xyz]"),
                              ([("type", "xyz"), ("key", "Escape")], "[]"),
                              ([("key", "Return")], "[abc]")]:
            with kwine.TempDir() as tmp:
                d = Dialog(tmp, "typing", self.BODY)
                d.probe("Ask")
                d.keys("Ask", *actions)
                self.assertEqual(d.result()[1], said, actions)


class FileDialogs(unittest.TestCase):
    def test_filters_and_the_initial_folder_and_extension(self):
        folder = kwine.PREFIX / "drive_c" / "d"
        folder.mkdir(parents=True, exist_ok=True)
        with kwine.TempDir() as tmp:
            d = Dialog(tmp, "save", '@t (file_save_dialog dialog_caption="Save it" file_dialog_names="Pics\\r\\nAll" '
                                    'file_dialog_patterns="*.bmp" file_dialog_file="C:\\\\d\\\\p.bmp")\n'
                                    'console_write (text_add "[" @t "]")')
            facts = d.probe("Save it")
            combos = {}
            for f in fact(facts, "item"):
                combos.setdefault(f[0], []).append(" ".join(f[2:]))
            self.assertIn(["Pics", "All"], combos.values(), facts)
            d.keys("Save it", ("type", "q"), ("key", "Return"))
            self.assertEqual(d.result()[1], "[C:\\d\\q.bmp]")

    def test_cancelled_open_dialog_gives_nothing(self):
        with kwine.TempDir() as tmp:
            d = Dialog(tmp, "open", '@t (file_open_dialog dialog_caption="Open it")\n'
                                    'console_write (text_add "[" @t "]")')
            facts = d.probe("Open it")
            combos = [" ".join(f[2:]) for f in fact(facts, "item")]
            self.assertIn("All files (*.*)", combos)
            d.cancel("Open it")
            self.assertEqual(d.result()[1], "[]")


if __name__ == "__main__":
    unittest.main()
