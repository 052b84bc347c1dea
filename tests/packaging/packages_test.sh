#!/bin/bash
# Builds the Debian packages from a build folder, checks what they hold and that they install, and
# runs both programs from the unpacked files as an installed system would (nothing is installed
# into the machine: the packages are unpacked into a temporary root).
#
#   packages_test.sh BUILD_DIR CPACK APP_ID VERSION
set -euo pipefail

build=$1 cpack=$2 id=$3 version=$4
work=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/lumo-packages.XXXXXX")")
# The service's user must be able to reach the unpacked program.
chmod 755 "$work"
root=$work/root
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() { echo "== $*"; }
# Waits up to `seconds` for a command to succeed (the machine may be busy; no fixed sleeps).
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.2
    done
}

# "W H" of a PNG file, from its header.
png_size() {
    [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || return 1
    echo $((16#$(od -An -tx1 -j16 -N4 "$1" | tr -d ' \n'))) $((16#$(od -An -tx1 -j20 -N4 "$1" | tr -d ' \n')))
}

step "packages"
# gzip rather than xz: the test build's programs are large and only the layout matters here.
(cd "$work" && "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" \
    -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack could not make the packages"; }
app_deb=$(echo "$work"/out/lumo_*.deb)
server_deb=$(echo "$work"/out/lumo-server_*.deb)
[ -f "$app_deb" ] && [ -f "$server_deb" ] || { ls "$work/out"; fail "expected lumo_*.deb and lumo-server_*.deb"; }

step "control data"
app_depends=$(dpkg-deb -f "$app_deb" Depends)
server_depends=$(dpkg-deb -f "$server_deb" Depends)
echo "lumo depends: $app_depends"
echo "lumo-server depends: $server_depends"
[[ $app_depends == *"lumo-server (= $version-"* ]] || fail "lumo does not depend on its own lumo-server"
[[ $app_depends == *"libqt6quick6"* ]] || fail "lumo's library dependencies were not computed"
[[ $app_depends == *"qml6-module-qtquick"* ]] || fail "lumo does not depend on the QML modules it loads"
[[ $server_depends == *"libc6"* ]] || fail "lumo-server's library dependencies were not computed"
dpkg-deb -e "$server_deb" "$work/control"
grep -qx /etc/lumo-server/config.json "$work/control/conffiles" || fail "the server's config is not a conffile"
for script in postinst prerm postrm; do
    [ -x "$work/control/$script" ] || fail "lumo-server has no executable $script"
    sh -n "$work/control/$script" || fail "lumo-server's $script is not valid sh"
done

step "dependencies resolve (apt-get --simulate)"
# Another apt-get on the machine may hold its lock for a while; anything else is an answer.
simulate() {
    apt-get install --simulate --no-install-recommends "$server_deb" "$app_deb" >"$work/apt.log" 2>&1 && return 0
    grep -q "Could not get lock\|Unable to acquire\|Unable to lock" "$work/apt.log" || return 0
    return 1
}
wait_for 300 simulate && grep -q "^Inst lumo \|^lumo is already the newest" "$work/apt.log" ||
    { cat "$work/apt.log"; fail "apt-get cannot install the packages"; }

step "layout"
dpkg-deb -x "$server_deb" "$root"
dpkg-deb -x "$app_deb" "$root"
expect_file() { [ -e "$root/$1" ] || fail "the packages hold no $1"; }
for file in usr/bin/lumo usr/bin/lumo-server \
    usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
    usr/share/man/man1/lumo.1.gz usr/share/man/man1/lumo-server.1.gz \
    lib/systemd/system/lumo-server.service usr/lib/sysusers.d/lumo-server.conf etc/lumo-server/config.json \
    usr/share/doc/lumo/copyright usr/share/doc/lumo-server/copyright \
    usr/share/lumo/colors.json usr/share/lumo/strings/art.json usr/share/lumo/images/back_icon.png \
    usr/share/lumo/content/generating.mp4 "usr/share/lumo/videos/video_generating .mp4" \
    usr/share/lumo/fonts/SFProDisplay-Bold.otf usr/share/lumo/remote-config.json \
    usr/share/lumo/photos/index.json usr/share/lumo/photos/LICENSES/CC0-1.0; do
    expect_file "$file"
done
for size in 16 22 24 32 48 64 128 256 512; do
    icon=usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    expect_file "$icon"
    [ "$(png_size "$root/$icon")" = "$size $size" ] || fail "$icon is not a PNG of $size pixels square"
done
# The photographs are the server's; the app's package must not hold a second copy.
dpkg-deb -c "$app_deb" | grep -q '/photos/' && fail "the lumo package holds the server's photographs"
zcat "$root/usr/share/man/man1/lumo-server.1.gz" | grep -q 'renderer\\-url' ||
    fail "lumo-server's man page does not list its options"

step "desktop entry and AppStream data"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" || fail "the desktop entry does not name the icon $id"
grep -qx "Exec=lumo" "$root/usr/share/applications/$id.desktop" || fail "the desktop entry does not start lumo"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "appstreamcli validate"

step "--version and --help"
[ "$("$root/usr/bin/lumo-server" --version)" = "lumo-server $version" ] || fail "lumo-server --version"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/lumo" --version)" = "lumo $version" ] ||
    fail "lumo --version (without a display)"
"$root/usr/bin/lumo-server" --help | grep -q -- '--config FILE' || fail "lumo-server --help"

step "the service, from its unit's command line"
unit=$root/lib/systemd/system/lumo-server.service
command=$(sed -n 's/^ExecStart=//p' "$unit")
user=$(sed -n 's/^User=//p' "$unit")
[[ $command == "/usr/bin/lumo-server "* ]] || fail "the unit does not start /usr/bin/lumo-server: $command"
[[ $command == *"--data /var/lib/lumo-server"* ]] || fail "the unit keeps no state in /var/lib/lumo-server"
[[ $command == *"--config /etc/lumo-server/config.json"* ]] || fail "the unit does not read the packaged config"
[ "$user" = lumo-server ] || fail "the unit does not run as lumo-server"
for option in ProtectSystem=strict PrivateTmp=yes NoNewPrivileges=yes StateDirectory=lumo-server; do
    grep -qx "$option" "$unit" || fail "the unit lacks $option"
done
# The unpacked root stands for /; the port is any free one, as other tests run beside this one.
state=$work/state
mkdir -p "$state"
command=${command//\/usr\/bin\//$root/usr/bin/}
command=${command//\/etc\/lumo-server/$root/etc/lumo-server}
command=${command//\/var\/lib\/lumo-server/$state}
command=$(sed -E 's/--port [0-9]+/--port 0/' <<<"$command")
read -r -a argv <<<"$command"
run_as=()
if [ "$(id -u)" = 0 ]; then
    # As the postinst would: the state folder is the user's and the config readable by its group. The
    # test creates no user on the machine: without lumo-server's own user, nobody stands in for it.
    if ! getent passwd "$user" >/dev/null; then user=nobody; fi
    group=$(id -gn "$user")
    chown "$user:$group" "$state"
    chgrp "$group" "$root/etc/lumo-server/config.json"
    chmod 0640 "$root/etc/lumo-server/config.json"
    run_as=(setpriv "--reuid=$user" "--regid=$group" --clear-groups --)
    echo "running as $user"
else
    echo "not root: running as $(id -un)"
fi
"${run_as[@]}" "${argv[@]}" </dev/null >"$work/server.log" 2>&1 &
server_pid=$!
wait_for 120 grep -q "listening on" "$work/server.log" || { cat "$work/server.log"; fail "the server did not start"; }
port=$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$work/server.log" | head -1)
healthz() {
    exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
    printf 'GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
    head -1 <&3 | grep -q " 200"
    local ok=$?
    exec 3>&-
    return $ok
}
healthz || { cat "$work/server.log"; fail "the server does not answer /healthz"; }
wait_for 60 grep -q "^Renderer: procedural" "$work/server.log" ||
    { cat "$work/server.log"; fail "the server did not take the renderer from the packaged config"; }
[ -f "$state/lumo.sqlite" ] || fail "the server keeps no store in its state folder"
kill -TERM "$server_pid"
wait "$server_pid" || fail "the server did not stop cleanly on SIGTERM"
server_pid=

step "the app, from the unpacked files (offscreen)"
mkdir -p "$work/home"
(cd "$work" && env -u LUMO_RESOURCES -u LUMO_GENERATED_RESOURCES HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
    QT_QPA_PLATFORM=offscreen timeout 300 "$root/usr/bin/lumo" --data "$work/data" \
    --screenshot "$work/shot.png" --screenshot-after 10 >"$work/app.log" 2>&1) ||
    { cat "$work/app.log"; fail "lumo did not run from the unpacked files"; }
grep -qx "Resources: $root/usr/share/lumo" "$work/app.log" ||
    { cat "$work/app.log"; fail "lumo did not use the resources installed beside it"; }
png_size "$work/shot.png" >/dev/null || fail "lumo saved no screenshot"
echo "PASS"
