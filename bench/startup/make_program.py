#!/usr/bin/env python3
"""Writes a large program in the source format: many functions of arithmetic, loops, texts and calls.

    make_program.py OUT.kvs [functions]

About 1 MB of program image with the default 100 functions.
"""
import sys


def function(k):
    lines = [f"function f{k}", "  in", "    number x = 0", "    number y = 2", "  out", "    number r = 0", "  do"]
    for s in range(12):
        lines.append(f"    @y (+ (* @x {s + 1}) (mod @y 7) (- @r {k % 97}))")
        lines.append(f"    @r (- @r (/ @y (+ 1 @x)))")
    lines += [
        "    repeat repeat_num=3",
        "      while_body",
        "        @r (+ @r 1)",
        "        @g (text_add @g \"k\")",
        f"    if if_cond=(< @r {k})",
        "      if_then",
        f"        @r (@f{max(k - 1, 0)} x=@r)" if k > 0 else "        @r 1",
        "",
    ]
    return lines


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    lines = ["# A large generated program: load and compile time of its image.", "language en id=9 codepage=1252",
             "", 'text g = ""', "", 'function main "large"', "  in", "    command_line", "  out", "    return_code",
             "  do", f"    return_code (@f{count - 1} x=1)", ""]
    for k in range(count):
        lines += function(k)
    with open(out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
