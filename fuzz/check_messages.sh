#!/usr/bin/env bash
# Every message text that the sources raise must be in the fuzzers' list of the
# program's messages, or the fuzzers would take a new message for a wrong one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
missing=0
while IFS= read -r text; do
  if ! grep -qF "{\"$text\", Reporter::" "$root/fuzz/fuzz_checks.cc"; then
    echo "message not in fuzz/fuzz_checks.cc: \"$text\""
    missing=1
  fi
done < <(
  {
    grep -rhoE 'fatal(_at_line)?\(([a-z.]+, )?"([^"\\]|\\.)*"' "$root/src"
    # Messages handed to a reporter through a variable.
    grep -rhoE 'MAX_[A-Z]+, "([^"\\]|\\.)*"' "$root/src"
  } | sed -E 's/^[^"]*"//; s/"$//' | grep -vx '%s' | sort -u
)
[ "$missing" = 0 ] && echo "every message of the sources is known to the fuzzers"
exit "$missing"
