#!/usr/bin/env bash
# Builds the test configuration (AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
tools/install-deps.sh
# Relative paths in the compiler cache let fresh clones reuse earlier builds.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
build="${LUMO_TEST_BUILD_DIR:-build-test}"

# Formatting (.clang-format) of the C++ lines this checkout changed: since the merge base with the
# default branch, or, on the default branch itself, since the last commit; new files whole. A fresh
# clone has changed nothing, so nothing is checked. Skipped without clang-format or git.
check_formatting() {
  if ! command -v clang-format >/dev/null || ! command -v git-clang-format >/dev/null; then
    echo "clang-format is not installed: formatting not checked"
    return 0
  fi
  git rev-parse --verify -q HEAD >/dev/null 2>&1 || return 0
  local base="" candidate default
  default="$(git symbolic-ref -q --short refs/remotes/origin/HEAD 2>/dev/null || true)"
  for candidate in $default origin/main main origin/master master; do
    if git rev-parse --verify -q "$candidate^{commit}" >/dev/null 2>&1; then
      base="$(git merge-base HEAD "$candidate" 2>/dev/null || true)"
      [ -n "$base" ] && break
    fi
  done
  [ -n "$base" ] || base="$(git rev-parse HEAD)"
  local extensions="c,cc,cpp,cxx,h,hh,hpp" changes file
  changes="$(git clang-format --diff --extensions "$extensions" "$base" -- 2>&1 || true)"
  local failed=0
  if printf '%s\n' "$changes" | grep -q '^diff --git'; then
    printf '%s\n' "$changes"
    failed=1
  fi
  while IFS= read -r file; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
      echo "not formatted (new file): $file"
      failed=1
    fi
  done < <(git ls-files --others --exclude-standard -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp')
  if [ "$failed" -ne 0 ]; then
    echo "Formatting: the lines above differ from .clang-format (git clang-format $base fixes them)"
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
