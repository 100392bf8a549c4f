#!/usr/bin/env bash
# The suite's programs and libraries share one host binary in the simulator build, so a function or
# variable with external linkage defined by two of them would silently become one: a program would
# run another's code. Fails, naming them, when a strong external symbol is defined in more than one
# of the static libraries given.
set -euo pipefail
status=0
duplicates=$(for library in "$@"; do
  nm --defined-only --extern-only "$library" 2>/dev/null |
    awk -v lib="$(basename "$library")" 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3, lib }' | sort -u
done | sort | awk '{ if ($1 == last && $2 != last_lib) print $1 ": " last_lib " and " $2; last = $1; last_lib = $2 }')
if [ -n "$duplicates" ]; then
  echo "external symbols defined by more than one suite library (give one of them another name or internal linkage):"
  echo "$duplicates" | c++filt
  status=1
fi
exit $status
