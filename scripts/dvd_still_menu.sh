#!/usr/bin/env bash
# The player on a private X server with a DVD whose menu holds its still picture, given on the
# command line. Next is pressed 20 times on the menu, then Stop:
#   - the program's resident memory must stay below 300 MB,
#   - Stop must hide the video window within 2 s (the GUI thread is not held).
# usage: scripts/dvd_still_menu.sh OUT.png   (a picture of the screen before Stop)
# The program is $TUVO_BIN, default build/bin/Tuvo_DVD.
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 OUT.png" >&2
    exit 2
fi
out=$1
session_name=dvd_still_menu
source "$(dirname "$0")/xvfb_session.sh"
fail() {
    echo "dvd_still_menu: $*" >&2
    cat "$work/app.log" >&2 2>/dev/null || true
    exit 1
}

bash "$root/scripts/make_test_dvd.sh" "$work/discs"

xvfb_start
export DISPLAY=$display
player_start "$bin" "$work/discs/StillMenu"

resident_mb() {
    awk '/^VmRSS:/ {print int($2 / 1024)}' "/proc/$app_pid/status"
}

player_windows || fail "the program ended or the DVD opened no video window"

# Without a window manager both windows open at the top left; moving the main window down
# docks the video window above it, clear of the panel's buttons.
xdotool windowmove --sync "$main_id" 340 600
sleep 2 # the menu's still picture has come
before=$(resident_mb)

# Transport row of the panel: cells of 40 x 28 from (14, 140), 44 apart; Next is cell 6,
# Stop cell 2.
click_cell() {
    xdotool mousemove --window "$main_id" $((14 + $1 * 44 + 20)) 154 click 1
}
for _ in $(seq 20); do
    click_cell 6
    sleep 0.1
done
sleep 3
after=$(resident_mb)
echo "dvd_still_menu: resident memory ${before} MB before Next, ${after} MB after 20 presses"
((after < 300)) || fail "resident memory ran to ${after} MB"

import -window root "$out"

click_cell 2
hidden=false
for _ in $(seq 20); do
    if ! xwininfo -id "$video_id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
        hidden=true
        break
    fi
    sleep 0.1
done
$hidden || fail "Stop did not hide the video window within 2 s"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "$out"
