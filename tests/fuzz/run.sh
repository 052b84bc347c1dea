#!/usr/bin/env bash
# Fuzzing campaign: builds the libFuzzer programs with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each one for a while on a copy of its committed corpus.
#   tests/fuzz/run.sh [SECONDS_PER_TARGET=600] [TARGET...]     (targets: request plist image)
# Prints executions, coverage and crashes per target. An input that crashes a target is copied
# to tests/fuzz/regressions/<target>/, where the replay tests of the normal build run it for good.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-600}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(request plist image)

# The fuzzing toolchain is this script's own need, not the build's.
missing=()
for package in clang libclang-rt-14-dev; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get install -y "${missing[@]}"
fi
"$root/tools/install-deps.sh"

build="${LUMO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
# Every library of ours carries the coverage instrumentation, so the fuzzer is guided by the parsers
# it exercises and not only by the entry file.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    -DLUMO_SANITIZE=ON -DLUMO_SHELL=OFF -DLUMO_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/%/_fuzzer}" -j "$(nproc)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
work="$build/fuzz-work"
summary=()
for target in "${targets[@]}"; do
    program="$(find "$build/tests" -name "${target}_fuzzer" -type f -perm -u+x | head -1)"
    corpus="$work/$target/corpus"
    artifacts="$work/$target/artifacts"
    rm -rf "$work/$target"
    mkdir -p "$corpus" "$artifacts"
    cp "$here/corpus/$target/"* "$corpus/"
    log="$work/$target/fuzz.log"
    echo "== $target: ${seconds}s"
    set +e
    "$program" "$corpus" -max_total_time="$seconds" -print_final_stats=1 -max_len=65536 -rss_limit_mb=4096 \
        -timeout=30 -artifact_prefix="$artifacts/" >"$log" 2>&1
    status=$?
    set -e
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo 0)
    coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" | tail -1 || true)
    crashes=$(find "$artifacts" -type f | wc -l)
    if [ "$crashes" -gt 0 ]; then
        mkdir -p "$here/regressions/$target"
        cp "$artifacts"/* "$here/regressions/$target/"
    fi
    summary+=("$target: exit $status, $runs executions, $coverage, $crashes crashing inputs (log: $log)")
done
printf '%s\n' "== summary" "${summary[@]}"
