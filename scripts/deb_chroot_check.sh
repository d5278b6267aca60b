#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 system made with debootstrap, as a user
# would with apt, plays the demo movie and an AC-3 tone with the installed program there, then
# purges the package and checks that nothing of it is left. Needs root, debootstrap and the
# network (the Debian mirror); not part of the test suite.
#   scripts/deb_chroot_check.sh PACKAGE.deb [CHROOT_DIR]
# CHROOT_DIR (default a temporary folder, removed afterwards) is made when it does not exist
# and kept when given, so a second run skips debootstrap.
set -euo pipefail

deb=$(realpath "${1:?usage: deb_chroot_check.sh PACKAGE.deb [CHROOT_DIR]}")
fail() { echo "deb_chroot_check: $*" >&2; exit 1; }
((EUID == 0)) || fail "run it as root"
for tool in debootstrap chroot ffmpeg; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done
root=${2:-}
keep=true
if [[ -z $root ]]; then
    root=$(mktemp -d)
    keep=false
fi
cleanup() {
    mountpoint -q "$root/proc" && umount "$root/proc"
    $keep || rm -rf "$root"
}
trap cleanup EXIT

if [[ ! -x $root/usr/bin/apt-get ]]; then
    debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$root.log" 2>&1 ||
        { tail -n 20 "$root.log" >&2; fail "debootstrap failed"; }
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" # the program finds its files from /proc/self/exe
cp "$deb" "$root/tmp/package.deb"
ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=5 -c:a ac3 -ac 2 -b:a 192k \
    "$root/tmp/tone.ac3"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/package.deb' ||
    fail "apt install failed"

# The installed program on the offscreen platform, as a user of its own, for a few seconds.
run() {
    in_root sh -c 'rm -rf /tmp/u && mkdir -p /tmp/u/c /tmp/u/s /tmp/u/d /tmp/u/r &&
        chmod 700 /tmp/u/r && cd /tmp &&
        QT_QPA_PLATFORM=offscreen TUVO_NO_MESSAGE_BOXES=1 TUVO_AUDIO_SINK="fakesink sync=true" \
        XDG_CONFIG_HOME=/tmp/u/c XDG_STATE_HOME=/tmp/u/s XDG_DATA_HOME=/tmp/u/d \
        XDG_RUNTIME_DIR=/tmp/u/r GST_DEBUG=GST_ELEMENT_FACTORY:4,GST_PLUGIN_LOADING:4 \
        GST_DEBUG_NO_COLOR=1 timeout -s TERM 10 /usr/bin/Tuvo_DVD "$1" >/tmp/u/app.log 2>&1
        cat /tmp/u/s/Tuvo_DVD/Tuvo_DVD.log /tmp/u/app.log' sh "$1" || true
}
run /usr/share/Tuvo_DVD/demo/Demo.mvd | grep -q 'SetPlayState (entered)-Play' ||
    fail "the installed program did not play the demo movie"
run /tmp/tone.ac3 | grep -q 'plugin "/usr/lib/[^"]*/Tuvo_DVD/gstreamer-1.0/libdorvane.so" loaded' ||
    fail "the installed AC-3 module did not load for the AC-3 file"

in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tuvo-dvd' >/dev/null ||
    fail "apt purge failed"
left=$(in_root sh -c 'ls -d /usr/bin/Tuvo_DVD /usr/share/Tuvo_DVD /usr/lib/*/Tuvo_DVD \
    /usr/share/applications/org.tuvo.TuvoDVD.desktop 2>/dev/null' || true)
[[ -z $left ]] || fail "left after the purge: $left"
echo "deb_chroot_check: passed"
