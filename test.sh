#!/usr/bin/env bash
# Builds the test configuration (AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
tools/install-deps.sh
# Relative paths in the compiler cache let fresh clones reuse earlier builds.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
build="${LUMO_TEST_BUILD_DIR:-build-test}"

# Formatting (.clang-format) of every C++ file of the tree, tracked or new (the tree was formatted
# whole once; this keeps it so). Skipped without clang-format or git.
check_formatting() {
  if ! command -v clang-format >/dev/null || ! git rev-parse --verify -q HEAD >/dev/null 2>&1; then
    echo "clang-format or git is missing: formatting not checked"
    return 0
  fi
  local failed=0 file
  while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
      echo "not formatted: $file"
      failed=1
    fi
  done < <(git ls-files -z --cached --others --exclude-standard -- \
             '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp')
  if [ "$failed" -ne 0 ]; then
    echo "Formatting: the files above differ from .clang-format (clang-format -i FILE fixes them)"
    return 1
  fi
}
formatting=0
check_formatting || formatting=1

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMO_SANITIZE=ON -DLUMO_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen
cd "$build"
tests=0
ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@" || tests=$?
[ "$formatting" -eq 0 ] || echo "test.sh: formatting check failed (see the start of the output)"
[ "$tests" -eq 0 ] && exit "$formatting"
exit "$tests"
