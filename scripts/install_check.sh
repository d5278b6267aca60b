#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses the installed copy as a user would:
#   scripts/install_check.sh BUILD_DIR [OUT.png]
# Fails when anything installs outside the prefix or a part of the layout is missing, or when
# the installed AC-3 module does not find its engine when another GStreamer program loads it,
# or when the installed program, moved to another place and started from another folder with
# none of the build tree's variables, does not play the installed demo movie (OUT.png: its video
# window), or when a second start through the installed desktop entry does not hand an AC-3
# file to it and the installed AC-3 module (not a stock decoder) does not decode it there.
set -euo pipefail

build=$(cd "${1:?usage: install_check.sh BUILD_DIR [OUT.png]}" && pwd)
out=${2:-}
fail() {
    echo "install_check: $*" >&2
    [[ -n ${work:-} && -f $work/app.log ]] && tail -n 60 "$work/app.log" >&2
    exit 1
}

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
prefix=$staging/usr
# The manifest lists every file the install wrote.
cmake --install "$build" --prefix "$prefix" --strip >"$staging/install.log" ||
    { cat "$staging/install.log" >&2; fail "cmake --install failed"; }
while read -r file; do
    [[ $file == "$prefix"/* ]] || fail "$file is installed outside the prefix"
done < <(sed -n 's/^-- \(Installing\|Up-to-date\): //p' "$staging/install.log")

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
id=org.tuvo.TuvoDVD
for path in bin/Tuvo_DVD \
    "$libdir"/Tuvo_DVD/gstreamer-1.0/lib{Trevakflt,dorvane,kesprel,vorant,zentor}.so \
    "$libdir"/Tuvo_DVD/engines/lib{brandol,dorvane,vorant}.so \
    share/Tuvo_DVD/demo/Demo.mvd share/Tuvo_DVD/help/index.html share/Tuvo_DVD/Skin \
    share/applications/$id.desktop share/mime/packages/$id.xml share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$id.svg share/man/man1/Tuvo_DVD.1.gz; do
    [[ -e $prefix/$path ]] || fail "$path is not installed"
done
for side in 16 32 48 64 128 256; do
    size=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${side}x$side/apps/$id.png") ||
        fail "no ${side}x$side icon"
    [[ $size == "${side}x$side" ]] || fail "the ${side}x$side icon is $size"
done

export TUVO_BIN=$prefix/bin/Tuvo_DVD
session_name=install_check
source "$(dirname "$0")/xvfb_session.sh" # from here on its exit handler cleans up
session_needs gio identify convert ffmpeg gst-launch-1.0
# The installed tree moves: nothing in it may depend on where it was installed.
mv "$staging" "$work/moved"
prefix=$work/moved/usr
bin=$prefix/bin/Tuvo_DVD

ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=20 -c:a ac3 -ac 2 -b:a 192k \
    "$work/tone.ac3"
# As a user runs it: none of the build tree's variables, GStreamer's registry of its own.
unset GST_PLUGIN_PATH GST_PLUGIN_PATH_1_0 GST_PLUGIN_SYSTEM_PATH GST_PLUGIN_SYSTEM_PATH_1_0
for variable in $(compgen -e | grep '^TUVO_' || true); do
    [[ $variable == TUVO_NO_MESSAGE_BOXES ]] || unset "$variable"
done
export GST_REGISTRY=$work/registry.bin
# Another GStreamer program pointed at the installed modules: the AC-3 module finds its
# engine beside its own folder, wherever the program lies.
GST_PLUGIN_PATH=$prefix/$libdir/Tuvo_DVD/gstreamer-1.0 GST_REGISTRY=$work/launch-registry.bin \
    timeout 120 gst-launch-1.0 -q filesrc location="$work/tone.ac3" ! ac3parse ! dorvane ! \
    fakesink >"$work/launch.log" 2>&1 ||
    { cat "$work/launch.log" >&2; fail "gst-launch-1.0 did not decode with the installed dorvane"; }
export GST_DEBUG=GST_ELEMENT_FACTORY:4,GST_PLUGIN_LOADING:4 GST_DEBUG_NO_COLOR=1
mkdir "$work/elsewhere"
cd "$work/elsewhere"

xvfb_start
export DISPLAY=$display
player_start "$bin" "$prefix/share/Tuvo_DVD/demo/Demo.mvd"

video=
for _ in $(seq 600); do
    kill -0 "$app_pid" 2>/dev/null || fail "the installed program ended"
    video=$(window_of Video) && [[ -n $video ]] && break
    sleep 0.1
done
[[ -n $video ]] || fail "no video window"
picture=${out:-$work/video.png}
# The first frames may still be on their way; the picture is taken again until it shows them.
for _ in $(seq 60); do
    import -window "$video" "$picture"
    colours=$(identify -format '%k' "$picture")
    brightness=$(convert "$picture" -colorspace Gray -format '%[fx:int(100*mean)]' info:)
    ((colours >= 200 && brightness >= 10)) && break
    sleep 0.5
done
((colours >= 200 && brightness >= 10)) ||
    fail "the video window looks empty ($colours colours, brightness $brightness%)"

# A file opened with the desktop entry goes to the running player; the second start ends.
before=$(grep -c 'creating element "dorvane"' "$work/app.log" || true)
PATH=$prefix/bin:$PATH XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
    GST_DEBUG= timeout 60 gio launch "$prefix/share/applications/$id.desktop" "$work/tone.ac3" ||
    fail "the start through the desktop entry failed"
decoded=false
for _ in $(seq 600); do
    kill -0 "$app_pid" 2>/dev/null || fail "the installed program ended"
    (($(grep -c 'creating element "dorvane"' "$work/app.log" || true) > before)) &&
        { decoded=true; break; }
    sleep 0.1
done
$decoded || fail "the running player did not decode the AC-3 file with dorvane"
module=$(grep -o 'plugin "[^"]*libdorvane.so" loaded' "$work/app.log" | head -n1)
[[ $module == "plugin \"$prefix/$libdir/Tuvo_DVD/gstreamer-1.0/libdorvane.so\" loaded" ]] ||
    fail "the AC-3 module came from elsewhere: ${module:-not logged}"
# The second start ends once it has handed the file over.
for _ in $(seq 300); do
    pgrep -f "Tuvo_DVD $work/tone.ac3" >/dev/null || break
    sleep 0.1
done
pgrep -f "Tuvo_DVD $work/tone.ac3" >/dev/null && fail "the second start did not end"
echo "install_check: passed"
