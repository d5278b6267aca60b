#!/usr/bin/env bash
# Builds the Debian package of a finished build and checks it:
#   scripts/deb_check.sh BUILD_DIR [OUT_DIR]     (the .deb is left in OUT_DIR, default BUILD_DIR)
# Its fields (name, section, maintainer, description, dependencies found by dpkg-shlibdeps),
# its contents (everything under /usr, the program, its modules and the desktop files), then
# an install into a throwaway root with dpkg --root, a start of the installed program on the
# installed demo movie there, and a removal that leaves no file behind. lintian, where it is
# installed, reports on the package too (its findings are shown, not judged).
set -euo pipefail

build=$(cd "${1:?usage: deb_check.sh BUILD_DIR [OUT_DIR]}" && pwd)
out=$(mkdir -p "${2:-$build}" && cd "${2:-$build}" && pwd)
fail() { echo "deb_check: $*" >&2; exit 1; }
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done

work=$(mktemp -d)
player=
cleanup() {
    [[ -n $player ]] && kill "$player" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(find "$work/cpack" -maxdepth 1 -name 'tuvo-dvd_*.deb' | head -n1)
[[ -n $deb ]] || fail "cpack wrote no package"
cp "$deb" "$out/"
echo "deb_check: $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == tuvo-dvd ]] || fail "package name $(field Package)"
[[ $(field Section) == video ]] || fail "section '$(field Section)'"
[[ $(field Maintainer) == *"<"*@*">" ]] || fail "maintainer '$(field Maintainer)'"
[[ $(field Description) == *"DVD player"* ]] || fail "description '$(field Description)'"
depends=$(field Depends)
# The libraries come from dpkg-shlibdeps; the run-time elements and plugins are named by us.
for package in libqt6widgets6 libgstreamer1.0-0 libavcodec libudev1 libc6 gstreamer1.0-libav \
    qt6-qpa-plugins; do
    [[ $depends == *"$package"* ]] || fail "Depends lacks $package: $depends"
done

dpkg-deb --contents "$deb" | awk '{print $6}' >"$work/contents"
while read -r path; do
    [[ $path == ./ || $path == ./usr/* ]] || fail "$path is outside /usr"
done <"$work/contents"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
for path in usr/bin/Tuvo_DVD "usr/$libdir/Tuvo_DVD/gstreamer-1.0/libdorvane.so" \
    usr/share/applications/org.tuvo.TuvoDVD.desktop usr/share/man/man1/Tuvo_DVD.1.gz \
    usr/share/Tuvo_DVD/demo/Demo.mvd; do
    grep -qx "./$path" "$work/contents" || fail "the package lacks /$path"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qE 'preinst|postinst|prerm|postrm' &&
    fail "the package has maintainer scripts"

# A root of its own: an empty dpkg database, so dependencies are not there to be checked.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
dpkg_root() { dpkg --root="$root" --force-not-root --force-depends --log=/dev/null "$@"; }
dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
dpkg_root -s tuvo-dvd | grep -q '^Status: install ok installed' || fail "not installed"

program=$root/usr/bin/Tuvo_DVD
[[ $("$program" --version) == "Tuvo_DVD $(field Version)" ]] || fail "--version of the installed program"
# The program plays the installed demo movie (no display needed on the offscreen platform).
mkdir -p "$work/home/config" "$work/home/state" "$work/home/data" "$work/home/runtime"
chmod 700 "$work/home/runtime"
log=$work/home/state/Tuvo_DVD/Tuvo_DVD.log
(cd "$work/home" &&
    exec env -u GST_PLUGIN_PATH -u TUVO_SHARE_DIR -u TUVO_ENGINE_DIR -u TUVO_MODULE_DIR \
        QT_QPA_PLATFORM=offscreen TUVO_NO_MESSAGE_BOXES=1 TUVO_AUDIO_SINK="fakesink sync=true" \
        GST_REGISTRY="$work/home/registry.bin" XDG_CONFIG_HOME="$work/home/config" \
        XDG_STATE_HOME="$work/home/state" XDG_DATA_HOME="$work/home/data" \
        XDG_RUNTIME_DIR="$work/home/runtime" \
        "$program" "$root/usr/share/Tuvo_DVD/demo/Demo.mvd" >"$work/home/app.log" 2>&1) &
player=$!
played=false
for _ in $(seq 600); do
    kill -0 "$player" 2>/dev/null || break
    grep -q 'SetPlayState (entered)-Play' "$log" 2>/dev/null && { played=true; break; }
    sleep 0.1
done
$played || { cat "$work/home/app.log" >&2; fail "the installed program did not play the demo movie"; }
kill "$player"
wait "$player" || fail "the installed program ended with status $?"
player=

dpkg_root --purge tuvo-dvd >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg --purge failed"; }
left=$(find "$root" -path "$root/var/lib/dpkg" -prune -o ! -type d -print)
[[ -z $left ]] || fail "left behind after removal: $left"

if command -v lintian >/dev/null; then
    lintian --no-tag-display-limit "$deb" || true
else
    echo "deb_check: lintian is not installed; its checks were skipped"
fi
echo "deb_check: passed"
