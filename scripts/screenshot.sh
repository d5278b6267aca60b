#!/usr/bin/env bash
# Screenshot of the player on a private X server.
#   scripts/screenshot.sh OUT.png            the main window, nothing open
#   scripts/screenshot.sh --video OUT.png    the video window playing a generated test film
#   scripts/screenshot.sh --demo OUT.png     the video window playing the bundled demo movie with
#                                            its English subtitles on the picture
#   scripts/screenshot.sh --demo-osd OUT.png the same with the full on-screen panel (OSD mode 4),
#                                            switched on with the main window's OSD button
# The program is $TUVO_BIN, default build/bin/Tuvo_DVD. Exits non-zero when the picture
# looks unpainted.
# In the demo modes $TUVO_DEMO_DESCRIPTOR may name another descriptor to open and
# $TUVO_DEMO_SUBTITLE the caption of the subtitle stream to show (default "ENG English").
set -euo pipefail

mode=main
osd=false
if [[ ${1:-} == --demo-osd ]]; then
    osd=true
    set -- --demo "${@:2}"
fi
if [[ ${1:-} == --video || ${1:-} == --demo ]]; then
    mode=${1#--}
    shift
fi
if [[ $# -ne 1 ]]; then
    echo "usage: $0 [--video|--demo|--demo-osd] OUT.png" >&2
    exit 2
fi
out=$1
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${TUVO_BIN:-$root/build/bin/Tuvo_DVD}
[[ -x $bin ]] || { echo "screenshot: no program at $bin" >&2; exit 1; }
for tool in Xvfb xwininfo import identify ffmpeg xdotool; do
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
        # A program that does not end within 10 s is not waited for any longer.
        for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$app_pid" 2>/dev/null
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

args=()
if [[ $mode == video ]]; then
    film="$work/testfilm.mpg"
    ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=25 -f lavfi -i sine=frequency=440 \
        -t 20 -f mpeg -c:v mpeg1video -b:v 2M -c:a mp2 "$film"
    args=("$film")
fi
mkdir -p "$work/config"
if [[ $mode == demo ]]; then
    demo=$(cd "$(dirname "$bin")/.." && pwd)/share/Tuvo_DVD/demo/Demo.mvd
    demo=${TUVO_DEMO_DESCRIPTOR:-$demo}
    [[ -f $demo ]] || { echo "screenshot: no demo movie at $demo" >&2; exit 1; }
    args=("$demo")
    # The remembered subtitle language is stored scrambled: each byte XOR the key, in hex.
    scramble() {
        local text=$1 key=$2 hex= i c k
        for ((i = 0; i < ${#text}; i++)); do
            printf -v c '%d' "'${text:i:1}"
            printf -v k '%d' "'${key:i%${#key}:1}"
            printf -v hex '%s%02x' "$hex" $((c ^ k))
        done
        echo "$hex"
    }
    subtitle=${TUVO_DEMO_SUBTITLE:-ENG English}
    printf '[Options]\nchbLastSubtitle_Checked=1\nsvLastSubtitle=%s\n' \
        "$(scramble "$subtitle" Moonlighters)" >"$work/config/TuvoDVD.ini"
fi

# The server picks a free display itself and writes its number to fd 3, so screenshots taken
# at the same time never share a server.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
for _ in $(seq 100); do
    if [[ -s $work/display ]]; then
        display=":$(head -n1 "$work/display")"
        break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -n $display ]] || { echo "screenshot: could not start Xvfb" >&2; cat "$work/xvfb.log" >&2; exit 1; }

mkdir -p "$work/config" "$work/state" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
# The X server has no sound card: the audio goes to a sink that keeps the clock.
DISPLAY=$display QT_QPA_PLATFORM=xcb TUVO_AUDIO_SINK="fakesink sync=true" \
    XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    "$bin" "${args[@]}" >"$work/app.log" 2>&1 &
app_pid=$!

# The main window is named after the program, the video window's name begins with "Video";
# Qt's helper windows are smaller than either.
if [[ $mode != main ]]; then pattern='"Video'; min=100; else pattern='"Tuvo_DVD"'; min=20; fi
find_window() {
    local id info w h x y
    for id in $(xwininfo -display "$display" -root -tree 2>/dev/null |
        awk -v p="$pattern" 'index($0, p) {print $1}'); do
        info=$(xwininfo -display "$display" -id "$id" 2>/dev/null) || continue
        grep -q 'Map State: IsViewable' <<<"$info" || continue
        w=$(awk -F: '/^ *Width/ {gsub(/ /, "", $2); print $2}' <<<"$info")
        h=$(awk -F: '/^ *Height/ {gsub(/ /, "", $2); print $2}' <<<"$info")
        ((w > min && h > min)) || continue
        x=$(awk -F: '/Absolute upper-left X/ {gsub(/ /, "", $2); print $2}' <<<"$info")
        y=$(awk -F: '/Absolute upper-left Y/ {gsub(/ /, "", $2); print $2}' <<<"$info")
        # A window partly off the screen is cut to the screen.
        ((x < 0)) && { w=$((w + x)); x=0; }
        ((y < 0)) && { h=$((h + y)); y=0; }
        echo "${w}x${h}+${x}+${y}"
        return 0
    done
    return 1
}

# A loaded machine (a parallel build) can take a while to start the program and open the film.
geometry=
for _ in $(seq 600); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        echo "screenshot: the program ended early" >&2
        cat "$work/app.log" >&2
        exit 1
    fi
    geometry=$(find_window) && break
    sleep 0.1
done
[[ -n $geometry ]] || { echo "screenshot: no $mode window" >&2; cat "$work/app.log" >&2; exit 1; }
if $osd; then
    # Without a window manager both windows open at the top left. Moving the main window down
    # docks the video window above it; then the OSD button goes from the transient status (5)
    # to 3 and 4. The button sits in the second row of the panel's right-hand block.
    main_id=$(DISPLAY=$display xdotool search --sync --onlyvisible --name '^Tuvo_DVD$' | head -n1)
    DISPLAY=$display xdotool windowmove --sync "$main_id" 340 600
    sleep 0.3
    for _ in 1 2; do
        DISPLAY=$display xdotool mousemove --window "$main_id" 541 71 click 1
        sleep 0.3
    done
    geometry=$(find_window)
fi
sleep 1.5 # let the first paint land and the film play a little
# The demo's first subtitle runs from 0.5 s to 4 s of the movie.

import -display "$display" -window root -crop "$geometry" +repage "$out"
[[ -s $out ]] || { echo "screenshot: no image written" >&2; exit 1; }
# An unpainted window has a handful of colours; the skinned panel has thousands, and the
# test film has colour bars, a gradient and a counter.
colours=$(identify -format '%k' "$out")
if ((colours < 200)); then
    echo "screenshot: the picture looks unpainted ($colours colours)" >&2
    cat "$work/app.log" >&2
    exit 1
fi
if $osd; then
    # The panel is drawn in pure green: title, rows, segments and volume lines.
    green=$(convert "$out" -fill black +opaque '#00ff00' -fill white -opaque '#00ff00' \
        -format '%[fx:int(mean*w*h)]' info:)
    if ((green < 3000)); then
        echo "screenshot: no on-screen panel on the picture ($green green pixels)" >&2
        cat "$work/app.log" >&2
        exit 1
    fi
fi
if [[ $mode == demo ]]; then
    # Subtitles are white text in the lower part of the picture.
    white=$(convert "$out" -gravity south -crop 100%x35%+0+0 +repage -fill black +opaque white \
        -fill white -opaque white -format '%[fx:int(mean*w*h)]' info:)
    if ((white < 50)); then
        echo "screenshot: no subtitle on the picture ($white white pixels)" >&2
        cat "$work/app.log" >&2
        exit 1
    fi
fi
echo "$out"
