#!/usr/bin/env bash
# Ends the player 20 times in a row on a private X server, each time while its video window
# shows a playing film, and each time by one single request: SIGTERM, the Switch Off button,
# SIGINT or SIGHUP in turn. Fails when a request is not enough to end the program within
# 10 s, or when a run ends without writing its settings.
#   scripts/exit-check.sh [RUNS]
# The program is $TUVO_BIN, default build/bin/Tuvo_DVD.
set -euo pipefail

runs=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${TUVO_BIN:-$root/build/bin/Tuvo_DVD}
[[ -x $bin ]] || { echo "exit-check: no program at $bin" >&2; exit 1; }
for tool in Xvfb xwininfo xdotool ffmpeg; do
    command -v "$tool" >/dev/null || { echo "exit-check: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    local status=$?
    set +e
    [[ -n $app_pid ]] && kill -9 "$app_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

film="$work/film.mpg"
ffmpeg -v error -y -f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine=frequency=440 \
    -t 60 -f mpeg -c:v mpeg1video -b:v 1M -c:a mp2 "$film"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
for _ in $(seq 100); do
    [[ -s $work/display ]] && { display=":$(head -n1 "$work/display")"; break; }
    sleep 0.1
done
[[ -n $display ]] || { echo "exit-check: could not start Xvfb" >&2; exit 1; }

video_shown() {
    local id
    for id in $(xwininfo -display "$display" -root -tree 2>/dev/null |
        awk 'index($0, "\"Video") {print $1}'); do
        xwininfo -display "$display" -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' &&
            return 0
    done
    return 1
}

methods=(TERM button INT HUP)
for ((run = 1; run <= runs; run++)); do
    method=${methods[(run - 1) % ${#methods[@]}]}
    home="$work/home$run"
    mkdir -p "$home/config" "$home/state" "$home/data" "$home/runtime"
    chmod 700 "$home/runtime"
    DISPLAY=$display QT_QPA_PLATFORM=xcb TUVO_AUDIO_SINK="fakesink sync=true" \
        XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" \
        XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" \
        "$bin" "$film" >"$home/app.log" 2>&1 &
    app_pid=$!

    shown=false
    for _ in $(seq 600); do
        kill -0 "$app_pid" 2>/dev/null || break
        video_shown && { shown=true; break; }
        sleep 0.1
    done
    $shown || { echo "exit-check: run $run: no video window" >&2; cat "$home/app.log" >&2; exit 1; }
    sleep 0.5 # playing, not only opened

    case $method in
    button)
        main_id=$(DISPLAY=$display xdotool search --onlyvisible --name '^Tuvo_DVD$' | head -n1)
        # Switch Off is the second of the two window buttons at the panel's top right.
        DISPLAY=$display xdotool mousemove --window "$main_id" 574 16 click 1
        ;;
    *) kill -s "$method" "$app_pid" ;;
    esac

    ended=false
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || { ended=true; break; }
        sleep 0.1
    done
    if ! $ended; then
        echo "exit-check: run $run: one $method request did not end the program" >&2
        cat "$home/app.log" >&2
        exit 1
    fi
    status=0
    wait "$app_pid" || status=$?
    app_pid=
    if ((status != 0)); then
        echo "exit-check: run $run ($method) ended with status $status" >&2
        cat "$home/app.log" >&2
        exit 1
    fi
    if ! grep -q '^svLastVolume=' "$home/config/TuvoDVD.ini" 2>/dev/null; then
        echo "exit-check: run $run ($method) did not write its settings" >&2
        exit 1
    fi
    echo "run $run: $method ended the program"
done
echo "exit-check: $runs of $runs runs ended by a single request"
