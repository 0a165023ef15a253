#!/usr/bin/env bash
# Checks that every C++ file in the tree follows .clang-format; lists the files that do not and exits 1.
#   bash tools/check-format.sh          check
#   bash tools/check-format.sh --fix    rewrite the files in place
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.cc' '*.hpp')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One clang-format per file, a few at a time; a file that fails prints its own name.
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -I{} sh -c 'clang-format --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' fmt {} | sort)
if [ "${#bad[@]}" -gt 0 ]; then
  echo "not formatted (bash tools/check-format.sh --fix):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "format: ${#files[@]} files follow .clang-format"
