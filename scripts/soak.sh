#!/usr/bin/env bash
# A long run of the player on a private X server, as a restless user would drive it: random
# speed changes, chapter and part changes (the bundled demo movie has two parts and four
# chapters), pauses, stops, on-screen display changes and new files opened through the running
# instance, on media made here with ffmpeg. Not part of the test suite.
#   scripts/soak.sh [SECONDS]       run for SECONDS (default 3600)
# Every minute one line: minute, resident memory (KiB), threads, open file descriptors, opens
# done. Ends non-zero when the program dies or stalls (an open handed over is not taken within
# 30 s), or when its memory grows by 5 MB or more after the first 5 minutes. Set SOAK_LOG to
# keep the figures in a file as well.
set -euo pipefail

duration=${1:-3600}
[[ $duration =~ ^[0-9]+$ ]] || { echo "usage: $0 [SECONDS]" >&2; exit 2; }

session_name=soak
source "$(dirname "$0")/xvfb_session.sh"
session_needs ffmpeg
demo=$(cd "$(dirname "$bin")/.." && pwd)/share/Tuvo_DVD/demo/Demo.mvd
[[ -f $demo ]] || { echo "soak: no demo movie at $demo" >&2; exit 1; }
log="$work/state/Tuvo_DVD/Tuvo_DVD.log"
figures=${SOAK_LOG:-/dev/null}

fail() {
    echo "soak: $*" | tee -a "$figures" >&2
    echo "--- program output (last lines)" >&2
    tail -n 30 "$work/app.log" >&2 || true
    exit 1
}

# Short films of different sizes and lengths, with sound.
mkdir -p "$work/media"
media=()
for film in 320x240:6 640x360:9 160x120:4; do
    size=${film%:*} seconds=${film#*:}
    file="$work/media/film_${size}.mpg"
    ffmpeg -v error -y -f lavfi -i "testsrc=size=$size:rate=25" -f lavfi \
        -i "sine=frequency=440" -t "$seconds" -f mpeg -c:v mpeg1video -c:a mp2 "$file"
    media+=("$file")
done
media+=("$demo")

xvfb_start
export DISPLAY=$display
# A message box would wait for a click the soak never gives; its text goes to the output.
export TUVO_NO_MESSAGE_BOXES=1
player_start "$bin" "$demo"

main=
for _ in $(seq 300); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended at start"
    main=$(xdotool search --onlyvisible --name '^Tuvo_DVD$' 2>/dev/null | head -n1) && [[ -n $main ]] && break
    sleep 0.1
done
[[ -n $main ]] || fail "no main window"
xdotool windowmove --sync "$main" 340 620

opens() { grep -c 'open:' "$work/app.log" 2>/dev/null || true; }

# Hands a path to the running instance as a second start of the program would, and waits until
# the running one has taken it.
open_file() {
    local before
    before=$(opens)
    DISPLAY=$display QT_QPA_PLATFORM=xcb TUVO_AUDIO_SINK="fakesink sync=true" \
        XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
        XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
        timeout 30 "$bin" "$1" >>"$work/handover.log" 2>&1 || fail "the hand-over of $1 failed"
    for _ in $(seq 300); do
        (($(opens) > before)) && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "the program died"
        sleep 0.1
    done
    fail "stalled: $1 was handed over and not opened within 30 s"
}

key() {
    xdotool windowfocus "$main" 2>/dev/null || true
    xdotool key --window "$main" "$1" 2>/dev/null || true
}

# One random action of a user.
act() {
    case $((RANDOM % 12)) in
    0 | 1) key Right ;;                    # faster forward (cycles through the speeds)
    2) key Left ;;                         # reverse
    3 | 4) key space ;;                    # pause / play
    5) key less ;;                         # next chapter or part
    6) key greater ;;                      # previous chapter or part
    7) key o ;;                            # on-screen display
    8) key s ;;                            # stop
    9) key q ;;                            # one frame on
    10 | 11) open_file "${media[RANDOM % ${#media[@]}]}" ;;
    esac
}

status_of() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$app_pid/status"; }

report() {
    local minute=$1 rss threads fds
    rss=$(status_of VmRSS)
    threads=$(status_of Threads)
    fds=$(find "/proc/$app_pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
    echo "minute $minute: rss ${rss} KiB, threads $threads, fds $fds, opens $(opens)" |
        tee -a "$figures"
    last_rss=$rss
}

start=$SECONDS
next_report=60
minute=0
rss_at_5=
report 0
while ((SECONDS - start < duration)); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program died (minute $minute)"
    act
    sleep "0.$((2 + RANDOM % 8))"
    if ((SECONDS - start >= next_report)); then
        minute=$((minute + 1))
        next_report=$((next_report + 60))
        # Every minute ends with an open, so the stall check runs at least that often.
        open_file "${media[RANDOM % ${#media[@]}]}"
        report "$minute"
        ((minute == 5)) && rss_at_5=$last_rss
    fi
done

if [[ -n $rss_at_5 ]]; then
    growth=$((last_rss - rss_at_5))
    echo "soak: rss growth after minute 5: $growth KiB" | tee -a "$figures"
    ((growth < 5120)) || fail "memory grew by $growth KiB after the first 5 minutes"
fi
echo "soak: no stall in $((SECONDS - start)) s, $(opens) opens" | tee -a "$figures"
