"""The deepest nesting the loader accepts compiles and runs within the run-time's stack on Windows:
an expression of 990 nested additions, in a body two levels below its function."""
import subprocess
import unittest

import kwine

DEPTH = 990


def program(depth):
    expression = "0"
    for _ in range(depth):
        expression = f"(+ 1 {expression})"
    return ("function main \"Deep\"\n  in\n    command_line\n  out\n    return_code\n  do\n"
            f"    return_code {expression}\n")


def recursive_program(depth, calls):
    """A function that calls itself at the bottom of a `depth`-level expression, `calls` times."""
    expression = "(@dive n=(- @n 1))"
    for _ in range(depth):
        expression = f"(+ 1 {expression})"
    return ("function main \"Deep calls\"\n  in\n    command_line\n  out\n    return_code\n  do\n"
            f"    return_code (@dive n={calls})\n\n"
            "function dive\n  in\n    number n = 0\n  out\n    number r = 0\n  do\n"
            "    if if_cond=(> @n 0)\n      if_then\n"
            f"        @r {expression}\n")


class DeepNesting(unittest.TestCase):
    def test_deep_expressions_in_the_deepest_calls_run(self):
        # The call-depth limit (the main function and 199 nested calls run their bodies) times nearly
        # the deepest nesting the loader accepts: the stack must hold them all at once.
        with kwine.TempDir() as tmp:
            source = tmp / "deepcalls.kvs"
            source.write_text(recursive_program(985, 250))
            image = tmp / "deepcalls.kuv"
            subprocess.run([str(kwine.host_tool("kuvix-asm")), str(source), "-o", str(image)], check=True)
            self.assertEqual(kwine.run(kwine.join(image, tmp / "deepcalls.exe"), timeout=60).code, 199 * 985)

    def test_deep_expression_runs(self):
        with kwine.TempDir() as tmp:
            source = tmp / "deep.kvs"
            source.write_text(program(DEPTH))
            image = tmp / "deep.kuv"
            subprocess.run([str(kwine.host_tool("kuvix-asm")), str(source), "-o", str(image)], check=True)
            self.assertEqual(kwine.run(kwine.join(image, tmp / "deep.exe")).code, DEPTH)

    def test_nesting_beyond_the_limit_is_refused(self):
        with kwine.TempDir() as tmp:
            source = tmp / "deeper.kvs"
            source.write_text(program(1000))
            image = tmp / "deeper.kuv"
            subprocess.run([str(kwine.host_tool("kuvix-asm")), str(source), "-o", str(image)], check=True)
            self.assertEqual(kwine.run(kwine.join(image, tmp / "deeper.exe")).code, 251)


if __name__ == "__main__":
    unittest.main(verbosity=2)
