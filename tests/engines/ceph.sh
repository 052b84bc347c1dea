#!/bin/bash
# A throwaway Ceph cluster for the tests: one monitor, one BlueStore OSD on a sparse file and a
# radosgw S3 gateway on free loopback ports, everything (configuration, data, logs, sockets, pid
# files) under DIR. No systemd, no /etc/ceph, no manager daemon.
#
#   ceph.sh start DIR   starts it and writes DIR/env (LUMO_TEST_S3_ENDPOINT, _ACCESS_KEY,
#                       _SECRET_KEY, _REGION); a cluster left in DIR by an earlier run is stopped first
#   ceph.sh stop DIR    stops what start started and removes DIR
set -euo pipefail

usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}
[ $# -eq 2 ] || usage
command=$1
dir=$2
case "$dir" in
/*) ;;
*) dir="$PWD/$dir" ;;
esac

# How long start waits for each daemon, in seconds.
readonly wait_seconds=${LUMO_CEPH_WAIT_SECONDS:-120}
readonly region=us-east-1

stop_cluster() {
    local pids=()
    for file in "$dir"/run/*.pid; do
        [ -f "$file" ] || continue
        local pid
        pid=$(cat "$file" 2>/dev/null || true)
        # Only a process that still runs a Ceph program with our configuration.
        if [ -n "$pid" ] && grep -qa -- "$dir/ceph.conf" "/proc/$pid/cmdline" 2>/dev/null; then
            kill -TERM "$pid" 2>/dev/null || true
            pids+=("$pid")
        fi
    done
    local deadline=$((SECONDS + 20))
    for pid in "${pids[@]}"; do
        while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
        kill -KILL "$pid" 2>/dev/null || true
    done
}

log_tails() {
    for log in "$dir"/log/*.log; do
        [ -f "$log" ] || continue
        echo "--- last lines of $log" >&2
        tail -n 25 "$log" >&2
    done
}

fail() {
    echo "ceph.sh: $*" >&2
    log_tails
    stop_cluster
    exit 1
}

# A loopback TCP port nobody listens on (another cluster picks its own at random). From /proc, so
# that nothing beyond coreutils is needed.
taken_ports() {
    local _ local_address
    for table in /proc/net/tcp /proc/net/tcp6; do
        [ -r "$table" ] || continue
        while read -r _ local_address _; do
            [ "$local_address" = local_address ] && continue
            echo $((16#${local_address##*:}))
        done <"$table"
    done | sort -u
}

# Whether radosgw answers an anonymous request on its port (bash's /dev/tcp: no curl needed).
gateway_answers() {
    timeout 5 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1" && printf "GET / HTTP/1.0\r\n\r\n" >&3 && head -n 1 <&3' \
        _ "$1" 2>/dev/null | grep -q '^HTTP/1.[01] 200'
}

# Sets the variable named $1 to a free port, never one given before (no subshell: the list stays).
chosen_ports=""
free_port() {
    local taken port
    taken=$(taken_ports)
    for _ in $(seq 1 200); do
        port=$((20000 + RANDOM % 30000))
        if ! grep -qx "$port" <<<"$taken"$'\n'"$chosen_ports"; then
            chosen_ports+=$'\n'"$port"
            printf -v "$1" '%s' "$port"
            return 0
        fi
    done
    fail "no free port found"
}

wait_for() { # description, daemon name (its pid file tells whether it still runs), command...
    local what=$1 daemon=$2
    shift 2
    local deadline=$((SECONDS + wait_seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "$what did not come up within ${wait_seconds}s"
        local pid
        pid=$(cat "$dir/run/$daemon.pid" 2>/dev/null || true)
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then fail "$what stopped while starting"; fi
        sleep 0.5
    done
}

start_cluster() {
    for program in ceph-mon ceph-osd radosgw radosgw-admin ceph ceph-authtool monmaptool; do
        command -v "$program" >/dev/null ||
            fail "$program is missing (tools/packages.txt lists ceph-mon, ceph-osd, radosgw, ceph-common)"
    done
    if [ -d "$dir" ]; then
        stop_cluster
        rm -rf "$dir"
    fi
    mkdir -p "$dir"/{run,log,mon.a,osd.0,rgw,crash}
    local started=$SECONDS
    local mon_port rgw_port fsid conf=$dir/ceph.conf
    free_port mon_port
    free_port rgw_port
    fsid=$(cat /proc/sys/kernel/random/uuid)

    cat >"$conf" <<EOF
[global]
fsid = $fsid
mon host = v2:127.0.0.1:$mon_port
public addr = 127.0.0.1
cluster addr = 127.0.0.1
auth cluster required = none
auth service required = none
auth client required = none
# Without this radosgw hangs fetching its configuration from the monitor when auth is none.
ms mon client mode = crc secure
keyring = $dir/keyring
run dir = $dir/run
admin socket = $dir/run/\$name.asok
pid file = $dir/run/\$name.pid
log file = $dir/log/\$name.log
crash dir = $dir/crash
log to stderr = false
err to stderr = false
mon cluster log file = $dir/log/cluster.log
osd pool default size = 1
osd pool default min size = 1
osd pool default pg num = 8
osd pool default pgp num = 8
osd pool default pg autoscale mode = off
osd crush chooseleaf type = 0
mon allow pool size one = true
mon allow pool delete = true
mon warn on pool no redundancy = false

[mon]
mon data = $dir/mon.\$id

[osd]
osd data = $dir/osd.\$id
osd objectstore = bluestore
bluestore block create = true
bluestore block size = 4294967296
bluestore fsck on mkfs = false
bluestore cache autotune = false
bluestore cache size = 67108864
osd memory target = 939524096
osd op num shards = 1
osd op num threads per shard = 2

[client.rgw.a]
rgw frontends = beast endpoint=127.0.0.1:$rgw_port
rgw data = $dir/rgw
rgw thread pool size = 16
rgw enable usage log = false
EOF
    export CEPH_CONF=$conf

    ceph-authtool --create-keyring "$dir/keyring" --gen-key -n mon. --cap mon 'allow *' >/dev/null ||
        fail "cannot create the keyring"
    monmaptool --create --fsid "$fsid" --addv a "[v2:127.0.0.1:$mon_port]" "$dir/monmap" >/dev/null ||
        fail "cannot create the monitor map"
    ceph-mon -c "$conf" --mkfs -i a --monmap "$dir/monmap" --keyring "$dir/keyring" ||
        fail "cannot create the monitor's store"
    ceph-mon -c "$conf" -i a || fail "the monitor did not start"
    wait_for "the monitor" mon.a timeout 10 ceph -c "$conf" --connect-timeout 5 mon stat

    local osd_uuid osd_id
    osd_uuid=$(cat /proc/sys/kernel/random/uuid)
    osd_id=$(timeout 30 ceph -c "$conf" --connect-timeout 10 osd new "$osd_uuid") || fail "cannot add an OSD"
    [ "$osd_id" = 0 ] || fail "the new OSD got id $osd_id, not 0"
    ceph-osd -c "$conf" -i 0 --mkfs --osd-uuid "$osd_uuid" >"$dir/log/osd-mkfs.log" 2>&1 ||
        fail "cannot create the OSD's store (see $dir/log/osd-mkfs.log)"
    ceph-osd -c "$conf" -i 0 || fail "the OSD did not start"
    osd_up() { timeout 10 ceph -c "$conf" --connect-timeout 5 osd dump 2>/dev/null | grep -q '^osd.0 up'; }
    wait_for "the OSD" osd.0 osd_up

    radosgw -c "$conf" -n client.rgw.a || fail "radosgw did not start"
    wait_for "radosgw on port $rgw_port" client.rgw.a gateway_answers "$rgw_port"

    local access_key secret_key
    access_key=LUMO$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \n' | tr a-f A-F)
    secret_key=$(head -c 20 /dev/urandom | od -An -tx1 | tr -d ' \n')
    timeout 60 radosgw-admin -c "$conf" -n client.admin user create --uid=lumo-test --display-name="Lumo tests" \
        --access-key="$access_key" --secret-key="$secret_key" >"$dir/log/user-create.log" 2>&1 ||
        fail "cannot create the S3 user (see $dir/log/user-create.log)"

    cat >"$dir/env.tmp" <<EOF
LUMO_TEST_S3_ENDPOINT=http://127.0.0.1:$rgw_port
LUMO_TEST_S3_ACCESS_KEY=$access_key
LUMO_TEST_S3_SECRET_KEY=$secret_key
LUMO_TEST_S3_REGION=$region
EOF
    chmod 600 "$dir/env.tmp"
    mv "$dir/env.tmp" "$dir/env"
    echo "ceph.sh: radosgw answers at http://127.0.0.1:$rgw_port (started in $((SECONDS - started)) s)"
}

case "$command" in
start) start_cluster ;;
stop)
    stop_cluster
    rm -rf "$dir"
    ;;
*) usage ;;
esac
