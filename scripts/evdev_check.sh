#!/usr/bin/env bash
# A remote control on the kernel's input layer drives the player: a virtual device made
# through /dev/uinput (the helper given first) presses KEY_PLAYPAUSE and KEY_RIGHT while the
# demo movie plays on a private X server; the player must pause, resume and play fast forward.
#   scripts/evdev_check.sh HELPER
# The program is $TUVO_BIN, default build/bin/Tuvo_DVD. Exits 77 (skipped) where /dev/uinput
# is missing or not writable, non-zero when a step fails.
set -euo pipefail

helper=${1:?usage: $0 UINPUT_HELPER}
if [[ ! -e /dev/uinput ]]; then
    echo "evdev_check: skipped: /dev/uinput is missing (the kernel has no uinput module here)"
    exit 77
fi
if [[ ! -w /dev/uinput ]]; then
    echo "evdev_check: skipped: /dev/uinput is not writable for $(id -un)"
    exit 77
fi

session_name=evdev_check
source "$(dirname "$0")/xvfb_session.sh"
demo=$(cd "$(dirname "$bin")/.." && pwd)/share/Tuvo_DVD/demo/Demo.mvd
[[ -f $demo ]] || { echo "evdev_check: no demo movie at $demo" >&2; exit 1; }
log="$work/state/Tuvo_DVD/Tuvo_DVD.log"

fail() {
    echo "evdev_check: $*" >&2
    echo "--- program output" >&2
    cat "$work/app.log" >&2 || true
    echo "--- log" >&2
    tail -n 30 "$log" >&2 || true
    exit 1
}

# The virtual remote exists before the player starts, which finds it among the devices
# present (a hot-plug needs a udev daemon, which a container may lack).
coproc remote { "$helper" 2>"$work/remote.log"; }
remote_pid=$remote_PID
read -r -t 30 node <&"${remote[0]}" || {
    status=0
    wait "$remote_pid" || status=$?
    ((status == 77)) && { echo "evdev_check: skipped: $(cat "$work/remote.log")"; exit 77; }
    fail "the virtual remote was not made: $(cat "$work/remote.log")"
}
echo "evdev_check: virtual remote at $node"
press() {
    echo "$1" >&"${remote[1]}"
    local answer
    read -r -t 30 answer <&"${remote[0]}" && [[ $answer == ok ]] || fail "the remote did not press $1"
}

# Lines of the program's log that hold the text (0 while there is no log yet).
log_count() {
    local n
    n=$(grep -c -- "$1" "$log" 2>/dev/null) || true
    echo "${n:-0}"
}
# Waits up to 60 s until the log holds more than `before` lines with the text.
wait_log() {
    local text=$1 before=$2
    for _ in $(seq 600); do
        (($(log_count "$text") > before)) && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"
        sleep 0.1
    done
    fail "the log shows no new \"$text\""
}

xvfb_start
export DISPLAY=$display
player_start "$bin" "$demo"
wait_log 'entered)-Play' 0
for _ in $(seq 600); do
    grep -q "input remote: $node" "$work/app.log" && break
    sleep 0.1
done
grep -q "input remote: $node" "$work/app.log" || fail "the player did not take $node"

n=$(log_count 'entered)-Pause')
press KEY_PLAYPAUSE
wait_log 'entered)-Pause' "$n"
n=$(log_count 'entered)-Play')
press KEY_PLAYPAUSE
wait_log 'entered)-Play' "$n"
n=$(log_count 'entered)-Forward')
press KEY_RIGHT
wait_log 'entered)-Forward' "$n"
echo "evdev_check: KEY_PLAYPAUSE paused and resumed, KEY_RIGHT played fast forward"
