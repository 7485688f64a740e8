#!/usr/bin/env bash
# Formats the C++ sources with the committed .clang-format (only C++ files: never CMake, Markdown or .kvs).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format -i
