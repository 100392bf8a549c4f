#!/usr/bin/env bash
# The fuzz build and its runs: a tree of its own built with clang, every library instrumented for
# libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer, and one fuzz target per reader of
# outside data (fuzz/CMakeLists.txt).
#
#   fuzz.sh check
#   fuzz.sh build SOURCE_DIR TREE
#   fuzz.sh run SOURCE_DIR TREE TARGET SECONDS [fresh]
#
# `run` replays the target's corpus (fuzz/corpus/TARGET) and what earlier runs found, then fuzzes
# until SECONDS have passed in all; what it finds new goes to TREE/corpus/TARGET, never into the
# source tree, and a crash leaves its input in TREE/crashes/. `fresh` forgets what earlier runs
# found first, so that the tests' short runs start alike every time. Exits 77 (skipped) when
# clang's libFuzzer is not installed; `check` does nothing else.
set -euo pipefail

cmd="${1:-}"
src="${2:-}"
tree="${3:-}"

if ! command -v clang++ >/dev/null ||
   ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
     clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o /dev/null 2>/dev/null; then
  echo "fuzz: clang++ with libFuzzer is not installed; skipped"
  exit 77
fi

case "$cmd" in
  check) ;;
  build)
    if [ ! -f "$tree/build.ninja" ]; then
      # -O1 with line tables only: quick to build on a small machine, and stack traces name lines.
      CXX=clang++ cmake -S "$src" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE= "-DCMAKE_CXX_FLAGS=-O1 -gline-tables-only" \
        -DAMBRIX_FUZZ=ON >/dev/null
    fi
    cmake --build "$tree" -- -j"$(nproc)"
    ;;
  run)
    target="$4"
    seconds="$5"
    binary="$tree/fuzz/fuzz_$target"
    [ -x "$binary" ] || { echo "fuzz: $binary is not built (fuzz.sh build)" >&2; exit 1; }
    [ "${6:-}" = fresh ] && rm -rf "$tree/corpus/$target"
    mkdir -p "$tree/corpus/$target" "$tree/crashes"
    # libFuzzer's own exit status for a finding is 77, which would read as "skipped".
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
      "$binary" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -error_exitcode=1 -timeout_exitcode=1 \
      -artifact_prefix="$tree/crashes/$target-" "$tree/corpus/$target" "$src/fuzz/corpus/$target"
    ;;
  *) echo "usage: fuzz.sh check | build SOURCE_DIR TREE | run SOURCE_DIR TREE TARGET SECONDS [fresh]" >&2; exit 2 ;;
esac
