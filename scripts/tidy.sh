#!/usr/bin/env bash
# clang-tidy over the host's and the review service's production sources, with
# the checks in .clang-tidy; any finding fails the run. Needs the build's
# compile database: run scripts/build.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/compile_commands.json ] || { echo "tidy: run scripts/build.sh first" >&2; exit 1; }
echo "== C++ checks (clang-tidy)"
# pdf_text.cpp is left out: clang cannot read Debian 12's qpdf 11.3 headers in C++23 mode (JSON.hh
# destroys a vector of its own still-incomplete class); g++ builds it with every warning on.
git ls-files 'host/*.cpp' 'services/review/src/*.cpp' ':!:host/tests/*' ':!:host/pdf_text.cpp' |
  xargs -P "$(nproc)" -n 4 clang-tidy-19 -p build --quiet
