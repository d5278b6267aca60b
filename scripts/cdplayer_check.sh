#!/usr/bin/env bash
# The CD player window on a private X server, on a disc image of tones (three tracks of 3 s):
# Space opens the open dialog, the "AudioCD Tracks" filter shows the CD player, and its
# navigator is pressed: Play (the track clock must move), Next, Previous, Stop, Eject twice.
# usage: scripts/cdplayer_check.sh OUT.png   (the player while it plays)
# The program is $TUVO_BIN, default build/bin/Tuvo_DVD; CDCHECK_DEBUG=FILE.png keeps a picture of
# the screen when the check fails.
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 OUT.png" >&2
    exit 2
fi
out=$1
session_name=cdplayer_check
source "$(dirname "$0")/xvfb_session.sh"
session_needs ffmpeg compare convert
fail() {
    [[ -n ${CDCHECK_DEBUG:-} ]] && import -window root "$CDCHECK_DEBUG" 2>/dev/null || true
    echo "cdplayer_check: $*" >&2
    cat "$work/app.log" >&2 2>/dev/null || true
    exit 1
}

ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=9 -ac 2 -ar 44100 -f s16le "$work/disc.bin"
printf 'FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:03:00\n  TRACK 03 AUDIO\n    INDEX 01 00:06:00\n' >"$work/disc.cue"
touch "$work/Track01.cda"

xvfb_start
export DISPLAY=$display
TUVO_CD_DEVICE="$work/disc.cue" TUVO_CDLIB_NAMESPACE="cdcheck$$_" player_start "$bin"
# The shared memory of this run goes at exit, then the session's own clean-up (server, program).
trap 'status=$?; for n in /dev/shm/cdcheck$$_* /dev/shm/sem.cdcheck$$_*; do rm -f "$n"; done; (exit $status); xvfb_session_cleanup' EXIT

wait_for() {
    local id=
    for _ in $(seq 600); do
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"
        id=$(window_of "$1")
        [[ -n $id ]] && break
        sleep 0.1
    done
    [[ -n $id ]] || fail "no window \"$1\""
    echo "$id"
}
size_of() {
    xwininfo -id "$1" | awk -F: '/^ *Width/ {w = $2} /^ *Height/ {h = $2} END {print w + 0, h + 0}'
}

main_id=$(wait_for 'Tuvo_DVD":')
sleep 1
xdotool mousemove --window "$main_id" 5 5 click 1 key space
dialog_id=
for _ in $(seq 300); do
    for id in $(xwininfo -root -tree | awk 'index($0, "\"Tuvo_DVD\")") && !index($2, "\"Tuvo_DVD\"") {print $1}'); do
        if xwininfo -id "$id" | grep -q 'Map State: IsViewable' && read -r w h < <(size_of "$id") &&
            ((w > 300 && h > 200)); then
            dialog_id=$id
        fi
    done
    [[ -n $dialog_id ]] && break
    sleep 0.1
done
[[ -n $dialog_id ]] || fail "Space opened no open dialog"
sleep 1 # the dialog takes the focus
read -r w h < <(size_of "$dialog_id")
# The file name, then the "Files of type" box (the bottom row): its eighth entry.
xdotool type --delay 10 "$work/Track01.cda"
xdotool mousemove --window "$dialog_id" $((w / 2)) $((h - 22)) click 1
sleep 1
for _ in $(seq 7); do xdotool key Down; done
xdotool key Return
sleep 0.3
xdotool mousemove --window "$dialog_id" $((w / 2)) $((h - 52)) click 1 key Return

cd_id=$(wait_for 'Tuvo_Soft')
sleep 1
[[ -z $(window_of 'Tuvo_DVD":') ]] || fail "the main window stayed on the screen"

# The navigator's buttons lie in the bottom row, 57 pixels apart from x 36.
press() {
    local x
    case $1 in
    play) x=36 ;; pause) x=94 ;; stop) x=150 ;; previous) x=207 ;; next) x=264 ;; eject) x=321 ;;
    esac
    xdotool mousemove --window "$cd_id" "$x" 190 click 1
    sleep 0.5
}
shot() {
    import -window "$cd_id" "$work/$1.png"
}
differs() {
    local n
    n=$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true)
    ((${n%% *} > 50))
}
# Shoots $2 until it differs from $1, for 20 s at the most (a loaded machine starts slowly).
changes_from() {
    for _ in $(seq 40); do
        shot "$2"
        differs "$1" "$2" && return 0
        sleep 0.5
    done
    return 1
}

shot stopped
press play
changes_from stopped playing1 || fail "Play changed nothing on the window"
sleep 0.5
shot playing1
changes_from playing1 playing2 || fail "the clocks did not move while playing"
cp "$work/playing2.png" "$out"
press next
shot next
press previous
press stop
shot stop
differs playing2 stop || fail "Stop changed nothing on the window"
press eject
shot open
differs stop open || fail "Eject did not open the door"
press eject
shot closed
differs open closed || fail "Eject did not close the door"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "$out"
