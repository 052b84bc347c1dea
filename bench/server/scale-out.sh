#!/usr/bin/env bash
# Starts a throwaway PostgreSQL and Ceph, runs server_scale_out_bench against them, stops them.
# Usage: bench/server/scale-out.sh [build dir]   (a release build: cmake -DLUMO_BENCH=ON)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-build-bench}"
bench="$build/bench/server/server_scale_out_bench"
[ -x "$bench" ] || { echo "build server_scale_out_bench in $build first"; exit 1; }
work="$(mktemp -d /tmp/lumo-scale-bench-XXXXXX)"
# PostgreSQL runs as its own user, which must be able to enter the folder.
chmod 755 "$work"
cleanup() {
  "$root/tests/engines/ceph.sh" stop "$work/ceph" >/dev/null 2>&1 || true
  "$root/tests/engines/postgres.sh" stop "$work/postgres" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
"$root/tests/engines/postgres.sh" start "$work/postgres" >/dev/null
"$root/tests/engines/ceph.sh" start "$work/ceph" >/dev/null
# shellcheck disable=SC1091
. "$work/postgres/env"
# shellcheck disable=SC1091
. "$work/ceph/env"
"$bench" "$LUMO_TEST_POSTGRES" "$LUMO_TEST_S3_ENDPOINT" "$LUMO_TEST_S3_REGION" \
  "$LUMO_TEST_S3_ACCESS_KEY" "$LUMO_TEST_S3_SECRET_KEY"
