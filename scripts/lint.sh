#!/usr/bin/env bash
# The house rules, checked: the interface's types, its lint rules (import
# boundaries and cycles among them) and its formatting, and the C++ formatting.
# Any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== interface: types, lint, formatting"
(cd ui && npx tsc --noEmit && npx eslint . && npx prettier --check .)

echo "== C++ formatting"
git ls-files 'host/*.cpp' 'host/*.hpp' 'services/*.cpp' 'services/*.hpp' 'protocol/*.hpp' | xargs clang-format --dry-run --Werror
