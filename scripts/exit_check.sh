#!/usr/bin/env bash
# Ends the player again and again on a private X server, each time while its video window
# shows a playing film, and each time by one single request: SIGTERM, the Switch Off button,
# SIGINT or SIGHUP in turn. Fails when one request does not end the program within 10 s, when
# it ends with an error status, or when a run ends without writing its settings.
# usage: scripts/exit_check.sh [RUNS]   (default 20)
# The program is $TUVO_BIN, default build/bin/Tuvo_DVD.
set -euo pipefail

runs=${1:-20}
session_name=exit_check
source "$(dirname "$0")/xvfb_session.sh"
session_needs ffmpeg
fail() {
    echo "exit_check: $*" >&2
    cat "$work/app.log" >&2 2>/dev/null || true
    exit 1
}

film="$work/film.mpg"
ffmpeg -v error -y -f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine=frequency=440 \
    -t 60 -f mpeg -c:v mpeg1video -b:v 1M -c:a mp2 "$film"
xvfb_start
export DISPLAY=$display

video_shown() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | awk 'index($0, "\"Video") {print $1}'); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
    done
    return 1
}

methods=(TERM button INT HUP)
for ((run = 1; run <= runs; run++)); do
    method=${methods[(run - 1) % ${#methods[@]}]}
    # Every run is a first run of a user of its own.
    rm -rf "$work/config" "$work/state" "$work/data" "$work/runtime"
    player_start "$bin" "$film"

    shown=false
    for _ in $(seq 600); do
        kill -0 "$app_pid" 2>/dev/null || break
        video_shown && { shown=true; break; }
        sleep 0.1
    done
    $shown || fail "run $run: no video window"
    sleep 0.5 # playing, not only opened

    case $method in
    button)
        main_id=$(xdotool search --onlyvisible --name '^Tuvo_DVD$' | head -n1)
        # Switch Off is the second of the two window buttons at the panel's top right.
        xdotool mousemove --window "$main_id" 574 16 click 1
        ;;
    *) kill -s "$method" "$app_pid" ;;
    esac

    ended=false
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || { ended=true; break; }
        sleep 0.1
    done
    $ended || fail "run $run: one $method request did not end the program"
    status=0
    wait "$app_pid" || status=$?
    app_pid=
    ((status == 0)) || fail "run $run: the $method request ended it with status $status"
    grep -q '^svLastVolume=' "$work/config/TuvoDVD.ini" 2>/dev/null ||
        fail "run $run: the $method request ended it without writing the settings"
    echo "run $run: $method ended the program"
done
echo "exit_check: $runs of $runs runs ended by a single request"
