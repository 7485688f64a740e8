"""The gems example (examples/gems.kvs) played under Wine as a person plays it: arrow keys from xdotool
and the keypad's from tests/win32/input walk the walker, mouse clicks ask what a cell holds and start a
new game, and the game ends with its score as the exit code. What the screen shows is checked against
the game's own icons and texts: a collected gem becomes grass, the score's text changes with the score
and comes back with a new game, and a held arrow key walks only until it is let go.

KUVIX_SCREENSHOT=PATH saves the window in the middle of the first game as a PNG (the README's picture)."""
import os
import re
import subprocess
import time
import unittest

import kwine

# Types into its window and moves the pointer: runs with the display to itself.
RUN_ALONE = True

SOURCE = kwine.REPO / "examples/gems.kvs"
SEND = kwine.WIN32_BIN / "kuvix_send_input.exe"
TITLE = "Gems"
START = (1, 1)
HEADINGS = {"Right": (1, 0), "Up": (0, 1), "Left": (-1, 0), "Down": (0, -1)}
WHITE = (255, 255, 255)


def garden():
    """The example's map as {(x, y): icon name}, from its row lines (the bottom row first)."""
    rows, in_map = [], False
    for line in SOURCE.read_text().splitlines():
        if line.startswith("map field"):
            in_map = True
        elif in_map and line.startswith("  row "):
            rows.append([cell.lstrip("@") for cell in line.split()[1:]])
        elif in_map:
            break
    return {(x, y): name for y, row in enumerate(rows) for x, name in enumerate(row)}, len(rows[0]), len(rows)


CELLS, COLUMNS, ROWS = garden()
GEMS = sorted(cell for cell, name in CELLS.items() if name == "gem")


def walk(keys, at=START, taken=()):
    """Where the walker stands after the keys, and the gems it has taken: walls stop it."""
    taken = list(taken)
    for key in keys:
        dx, dy = HEADINGS[key]
        ahead = (at[0] + dx, at[1] + dy)
        if CELLS[ahead] != "wall":
            at = ahead
            if CELLS[at] == "gem" and at not in taken:
                taken.append(at)
    return at, taken


def keys(route):
    """'Right 4, Up' -> ['Right'] * 4 + ['Up']."""
    out = []
    for part in route.split(","):
        name, *count = part.split()
        out += [name] * int(count[0] if count else 1)
    return out


# Into the middle of the garden: two gems, and the wall above the second stops the last Up.
FIRST_WALK = keys("Right 4, Up 5")
# From the start, every gem, bumping into walls twice on the way.
ROUND = keys("Right 4, Right 8, Up, Up 6, Left 3, Down, Down, Left 2, Down 3, Left 3, Up, "
             "Down, Left, Down, Left 3, Up 4")


class Game:
    """The running game: its window, the client area on the screen, and what the player does."""

    def __init__(self, tmp):
        image = tmp / "gems.kuv"
        subprocess.run([str(kwine.host_tool("kuvix-asm")), str(SOURCE), "-o", str(image)], check=True)
        exe = kwine.join(image, tmp / "gems.exe")
        self.proc, self.window = kwine.start_with_window(exe, (), TITLE, timeout=180)
        if self.window is None:
            raise AssertionError("the game's window did not appear")
        kwine.xdotool("windowfocus", "--sync", self.window)
        out = self.send("origin", TITLE)
        self.x, self.y, self.width, self.height = map(int, re.search(r"origin (-?\d+) (-?\d+) (\d+) (\d+)",
                                                                     out).groups())
        for _ in range(100):  # the game has drawn its score
            if count(score_area(self.pixels()), WHITE) > 0:
                break
            time.sleep(0.2)

    @staticmethod
    def send(*args):
        r = kwine.run(SEND, [str(a) for a in args], timeout=30)
        if r.code != 0:
            raise AssertionError(f"kuvix_send_input {args}: {r.stdout}")
        return r.stdout

    def pixels(self):
        return kwine.screenshot(self.x, self.y, self.width, self.height)

    def settled(self):
        """The screen once nothing moves on it any more: the walker has done every key sent. Three equal
        looks in a row, so that a run-time held up for a moment by a loaded machine is not taken for one
        at rest."""
        before, same = self.pixels(), 0
        for _ in range(150):
            time.sleep(0.4)
            now = self.pixels()
            same = same + 1 if now == before else 0
            if same == 2:
                return now
            before = now
        raise AssertionError("the screen never came to rest")

    def press(self, names):
        # The keys go to the focused window: a click or a message of the desktop may have moved the focus
        # since the last keys.
        kwine.xdotool("windowfocus", "--sync", self.window)
        # A few keys at a time: the game keeps the 19 newest unread presses.
        for at in range(0, len(names), 8):
            kwine.xdotool("key", "--delay", "60", *names[at:at + 8])
            self.settled()

    def click(self, cx, cy):
        """A left click on the middle of a cell, (cx, cy) counted from the bottom left."""
        kwine.xdotool("mousemove", str(self.x + 32 * cx + 16), str(self.y + self.height - 1 - (32 * cy + 16)))
        kwine.xdotool("click", "1")
        time.sleep(0.3)
        return self.settled()

    def finish(self, wait=0):
        """The game's result, once it has ended; after `wait` seconds Esc ends it. Gives the result and
        whether the game ended before that."""
        deadline = time.time() + wait
        while self.proc.poll() is None and time.time() < deadline:
            time.sleep(0.2)
        by_itself = self.proc.poll() is not None
        if not by_itself:
            self.send("keys", TITLE, "p:27:0x01")
        return kwine.finish(self.proc, timeout=60), by_itself


def cell(pixels, cx, cy):
    top = (ROWS - 1 - cy) * 32
    return [row[32 * cx:32 * cx + 32] for row in pixels[top:top + 32]]


def bar(pixels, x1, x2):
    """The top row of the window from cell x1 to x2 (where the score and the messages are)."""
    return [row[round(32 * x1):round(32 * x2)] for row in pixels[:32]]


def score_area(pixels):
    return bar(pixels, 0, 4.5)


def message_area(pixels):
    return bar(pixels, 4.5, 11.75)


def count(area, colour):
    return sum(row.count(colour) for row in area)


class GemsGame(unittest.TestCase):
    def assert_same(self, a, b, message=None):
        """Blocks of pixels are equal (without printing thousands of pixels when they are not)."""
        self.assertTrue(a == b, message)

    def assert_differ(self, a, b, message=None):
        self.assertTrue(a != b, message)

    def setUp(self):
        self.tmp_dir = kwine.TempDir()
        self.tmp = self.tmp_dir.__enter__()

    def tearDown(self):
        self.tmp_dir.__exit__(None, None, None)

    def test_a_whole_game_with_a_new_game_in_the_middle(self):
        self.assertEqual(walk(FIRST_WALK), ((5, 5), [(5, 1), (5, 5)]))
        _, taken = walk(ROUND)
        self.assertEqual(sorted(taken), GEMS, "the round takes every gem")

        game = Game(self.tmp)
        try:
            self.assertEqual((game.width, game.height), (32 * COLUMNS, 32 * ROWS))
            start = game.settled()
            self.assertGreater(count(score_area(start), WHITE), 20, "the score is written in white")
            grass, gem = cell(start, 3, 1), cell(start, 5, 1)
            self.assert_differ(grass, gem)

            game.press(FIRST_WALK)
            played = game.settled()
            self.assert_same(cell(played, 5, 1), grass, "the gem the walker took is grass now")
            self.assert_same(cell(played, 13, 2), gem, "a gem not yet taken")
            self.assert_differ(score_area(played), score_area(start), "the score went up")
            self.assertGreater(count(score_area(played), WHITE), 20)

            # What a click on a cell tells: the same for two walls, something else for a gem or grass.
            wall = message_area(game.click(0, 5))
            if os.environ.get("KUVIX_SCREENSHOT"):
                kwine.write_png(os.environ["KUVIX_SCREENSHOT"], game.pixels())
            self.assert_same(message_area(game.click(7, 3)), wall)
            gem_told = message_area(game.click(13, 2))
            grass_told = message_area(game.click(3, 1))
            self.assertEqual(len({str(wall), str(gem_told), str(grass_told)}), 3, "three different messages")

            # New game: every gem is back, the score too, and the walker stands at the start.
            fresh = game.click(13, 10)
            self.assert_same(cell(fresh, 5, 1), gem, "the gem taken first is back")
            self.assert_same(cell(fresh, 5, 5), cell(start, 5, 5), "the second one too, and the walker is gone")
            self.assert_same(score_area(fresh), score_area(start), "the score is 0 again")
            self.assert_same(cell(fresh, *START), cell(start, *START), "the walker is at the start")

            game.press(ROUND)
        finally:
            result, by_itself = game.finish(wait=15)
        self.assertTrue(by_itself, f"the game did not end when every gem was taken: {result.stdout}")
        self.assertEqual(result.code, len(GEMS), "the score of the new game, not the first one's as well")

    def test_esc_ends_the_game_with_the_score_so_far_and_the_keypad_steers_too(self):
        game = Game(self.tmp)
        try:
            game.settled()
            game.press(keys("Right 4"))
            # The keypad's 8 with Num Lock off: the Up key's code without the extended flag.
            game.send("keys", TITLE, *["p:38:0x48"] * 4)
            game.settled()
            game.send("keys", TITLE, "p:27:0x01")
        finally:
            result, by_itself = game.finish(wait=15)
        self.assertTrue(by_itself, "Esc ended the game")
        self.assertEqual(result.code, len(walk(keys("Right 4, Up 4"))[1]))

    def test_a_held_arrow_key_walks_until_it_is_let_go(self):
        # Along the row above the start, with the gem at its far end 12 cells away. Held for 1.2 s, the key
        # repeats about 14 times; the walker does about 8 cells meanwhile and must stop there, not walk on
        # through the repeats it has not done yet.
        game = Game(self.tmp)
        try:
            start = game.settled()
            game.press(["Up"])
            kwine.xdotool("keydown", "Right")
            time.sleep(1.2)
            kwine.xdotool("keyup", "Right")
            end = game.settled()
            grass = cell(start, 3, 1)
            walked = [x for x in range(2, 13) if cell(end, x, 2) != grass]
            self.assert_same(cell(end, 13, 2), cell(start, 13, 2), "the gem at the end of the row is still there")
            self.assertEqual(len(walked), 1, "the walker stands in one cell of the row")
            self.assertGreater(walked[0], 3, "it walked while the key was held")
            game.send("keys", TITLE, "p:27:0x01")
        finally:
            result, _ = game.finish(wait=15)
        self.assertEqual(result.code, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
