#!/bin/sh
# A throwaway PostgreSQL 15 for the tests.
#   postgres.sh start DIR   initdb into DIR, start on a free loopback port, write DIR/env
#   postgres.sh stop DIR    stop it and remove DIR
# DIR/env holds LUMO_TEST_POSTGRES=postgresql://USER:PASS@127.0.0.1:PORT/postgres, a maintenance
# address the tests use to create a database of their own. Runs as root on a bare machine (postgres
# itself runs as the "postgres" user) or as an ordinary user; no systemd, no fixed port.
set -eu

usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}
[ $# -eq 2 ] || usage
action=$1
dir=$2

bin=${LUMO_POSTGRES_BIN:-/usr/lib/postgresql/15/bin}
if [ ! -x "$bin/initdb" ] || [ ! -x "$bin/pg_ctl" ]; then
    echo "postgres.sh: no PostgreSQL 15 under $bin (install postgresql-15, or set LUMO_POSTGRES_BIN)" >&2
    exit 1
fi

# postgres refuses to run as root: it runs as the postgres user then.
if [ "$(id -u)" -eq 0 ]; then
    runas="runuser -u postgres --"
    if ! id postgres >/dev/null 2>&1; then
        echo "postgres.sh: running as root but there is no postgres user" >&2
        exit 1
    fi
else
    runas=""
fi

stop() {
    if [ -f "$dir/data/postmaster.pid" ]; then
        $runas "$bin/pg_ctl" stop -D "$dir/data" -m fast -w -t 30 >/dev/null 2>&1 ||
            $runas "$bin/pg_ctl" stop -D "$dir/data" -m immediate -w -t 30 >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
}

case $action in
stop)
    stop
    exit 0
    ;;
start) ;;
*) usage ;;
esac

# A previous run that was not stopped (a killed test run) goes first.
stop
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
[ -z "$runas" ] || chown postgres "$dir"
# The postgres user must be able to reach DIR through its parents.
if [ -n "$runas" ] && ! $runas test -w "$dir"; then
    echo "postgres.sh: the postgres user cannot write $dir (a parent folder is closed to it)" >&2
    exit 1
fi

user=lumo_test
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$password" >"$dir/pwfile"
[ -z "$runas" ] || chown postgres "$dir/pwfile"
chmod 600 "$dir/pwfile"

if ! $runas "$bin/initdb" -D "$dir/data" -U "$user" --pwfile="$dir/pwfile" -E UTF8 --locale=C.UTF-8 \
    --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1; then
    echo "postgres.sh: initdb failed:" >&2
    cat "$dir/initdb.log" >&2
    exit 1
fi
rm -f "$dir/pwfile"

cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$dir'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
shared_buffers = 32MB
CONF

# A random port, another one when it is taken (no fixed port: several runs may share the machine).
started=""
for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 40000))
    : >"$dir/server.log"
    [ -z "$runas" ] || chown postgres "$dir/server.log"
    if $runas "$bin/pg_ctl" start -D "$dir/data" -l "$dir/server.log" -o "-p $port" -w -t 60 >/dev/null 2>&1; then
        started=yes
        break
    fi
    grep -q "could not bind\|could not create any TCP/IP sockets" "$dir/server.log" || break
done
if [ -z "$started" ]; then
    echo "postgres.sh: postgres did not start within 60 s (last port tried: $port):" >&2
    tail -n 20 "$dir/server.log" >&2 || true
    exit 1
fi

url="postgresql://$user:$password@127.0.0.1:$port/postgres"
printf 'LUMO_TEST_POSTGRES=%s\n' "$url" >"$dir/env.tmp"
chmod 600 "$dir/env.tmp"
mv "$dir/env.tmp" "$dir/env"
echo "postgres.sh: PostgreSQL 15 on 127.0.0.1:$port (data in $dir)"
