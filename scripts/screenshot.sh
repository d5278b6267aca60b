#!/usr/bin/env bash
# Screenshot of the player's main window on a private X server.
# Usage: scripts/screenshot.sh OUT.png     (program: $TUVO_BIN, default build/bin/Tuvo_DVD)
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 OUT.png" >&2
    exit 2
fi
out=$1
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${TUVO_BIN:-$root/build/bin/Tuvo_DVD}
[[ -x $bin ]] || { echo "screenshot: no program at $bin" >&2; exit 1; }
for tool in Xvfb xwininfo import; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    local status=$?
    set +e
    if [[ -n $app_pid ]]; then
        kill "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
    fi
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

# The first display from :91 up whose lock and socket are free.
display=
for n in $(seq 91 140); do
    if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
        Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 50); do
            if xwininfo -display ":$n" -root >/dev/null 2>&1; then
                display=":$n"
                break
            fi
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        [[ -n $display ]] && break
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
done
[[ -n $display ]] || { echo "screenshot: could not start Xvfb" >&2; exit 1; }

mkdir -p "$work/config" "$work/state" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
DISPLAY=$display QT_QPA_PLATFORM=xcb \
    XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    "$bin" >"$work/app.log" 2>&1 &
app_pid=$!

# Wait for the main window: a viewable window named after the program, larger than Qt's
# helper windows.
find_window() {
    local id info
    for id in $(xwininfo -display "$display" -root -tree 2>/dev/null |
        awk '/"Tuvo_DVD"/ {print $1}'); do
        info=$(xwininfo -display "$display" -id "$id" 2>/dev/null) || continue
        grep -q 'Map State: IsViewable' <<<"$info" || continue
        local w h
        w=$(awk -F: '/^ *Width/ {gsub(/ /, "", $2); print $2}' <<<"$info")
        h=$(awk -F: '/^ *Height/ {gsub(/ /, "", $2); print $2}' <<<"$info")
        ((w > 20 && h > 20)) || continue
        local x y
        x=$(awk -F: '/Absolute upper-left X/ {gsub(/ /, "", $2); print $2}' <<<"$info")
        y=$(awk -F: '/Absolute upper-left Y/ {gsub(/ /, "", $2); print $2}' <<<"$info")
        echo "${w}x${h}+${x}+${y}"
        return 0
    done
    return 1
}

geometry=
for _ in $(seq 100); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        echo "screenshot: the program ended early" >&2
        cat "$work/app.log" >&2
        exit 1
    fi
    geometry=$(find_window) && break
    sleep 0.1
done
sleep 1 # let the first paint land

if [[ -n $geometry ]]; then
    import -display "$display" -window root -crop "$geometry" +repage "$out"
else
    echo "screenshot: window not found, taking the whole screen" >&2
    import -display "$display" -window root "$out"
fi
[[ -s $out ]] || { echo "screenshot: no image written" >&2; exit 1; }
# A blank or unpainted window has a handful of colours; the skinned panel has thousands.
colours=$(identify -format '%k' "$out")
if ((colours < 500)); then
    echo "screenshot: the picture looks unpainted ($colours colours)" >&2
    exit 1
fi
echo "$out"
