#!/usr/bin/env bash
# Three lumo-servers on this machine sharing one PostgreSQL database and one S3 bucket.
#   tools/three-servers.sh [--store postgresql://...] [--objects s3://...] [--first-port N]
# Without --store / --objects it starts a throwaway PostgreSQL and a throwaway Ceph (radosgw) under
# $LUMO_THREE_SERVERS_DIR (default /tmp/lumo-three-servers). Ctrl-C stops everything it started.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
store="" objects="" first=8081
while [ $# -gt 0 ]; do
  case "$1" in
    --store) store="$2"; shift 2 ;;
    --objects) objects="$2"; shift 2 ;;
    --first-port) first="$2"; shift 2 ;;
    -h|--help) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "three-servers: unexpected argument $1" >&2; exit 2 ;;
  esac
done
work="${LUMO_THREE_SERVERS_DIR:-/tmp/lumo-three-servers}"

tools/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
build="${LUMO_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMO_TESTS=OFF -DLUMO_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target lumo-server >/dev/null
server="$build/Server/lumo-server"

pids=()
started_postgres="" started_ceph=""
cleanup() {
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "$started_ceph" ] && tests/engines/ceph.sh stop "$work/ceph" >/dev/null 2>&1 || true
  [ -n "$started_postgres" ] && tests/engines/postgres.sh stop "$work/postgres" >/dev/null 2>&1 || true
  echo "three-servers: stopped"
}
trap cleanup EXIT INT TERM
mkdir -p "$work"

if [ -z "$store" ]; then
  echo "three-servers: starting PostgreSQL in $work/postgres"
  tests/engines/postgres.sh stop "$work/postgres" >/dev/null 2>&1 || true
  tests/engines/postgres.sh start "$work/postgres" >/dev/null
  started_postgres=1
  # shellcheck disable=SC1091
  . "$work/postgres/env"
  psql -q "$LUMO_TEST_POSTGRES" -c "CREATE DATABASE lumo" >/dev/null
  store="${LUMO_TEST_POSTGRES%/*}/lumo"
fi
if [ -z "$objects" ]; then
  echo "three-servers: starting Ceph in $work/ceph (about 20 s)"
  tests/engines/ceph.sh stop "$work/ceph" >/dev/null 2>&1 || true
  tests/engines/ceph.sh start "$work/ceph" >/dev/null
  started_ceph=1
  # shellcheck disable=SC1091
  . "$work/ceph/env"
  export AWS_ACCESS_KEY_ID="$LUMO_TEST_S3_ACCESS_KEY" AWS_SECRET_ACCESS_KEY="$LUMO_TEST_S3_SECRET_KEY"
  objects="s3://lumo?endpoint=$LUMO_TEST_S3_ENDPOINT&region=$LUMO_TEST_S3_REGION"
fi

public="http://127.0.0.1:$first"
for n in 0 1 2; do
  port=$((first + n))
  mkdir -p "$work/server-$port"
  "$server" --data "$work/server-$port" --port "$port" --public-url "$public" \
    --store "$store" --objects "$objects" >"$work/server-$port.log" 2>&1 &
  pids+=("$!")
done
for n in 0 1 2; do
  port=$((first + n))
  for _ in $(seq 1 300); do
    if curl -fsS "http://127.0.0.1:$port/healthz" >/dev/null 2>&1; then break; fi
    if ! kill -0 "${pids[$n]}" 2>/dev/null; then
      echo "three-servers: the server on port $port ended:" >&2
      tail -n 20 "$work/server-$port.log" >&2
      exit 1
    fi
    sleep 0.2
  done
  echo "three-servers: http://127.0.0.1:$port (log: $work/server-$port.log)"
done
echo "three-servers: all three share the data; e.g. ./run.sh --backend http://127.0.0.1:$((first + 1)). Ctrl-C stops them."
wait -n "${pids[@]}" || true
