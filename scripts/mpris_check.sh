#!/usr/bin/env bash
# The player's media-player interface on a private session bus: the demo movie plays under a
# private X server and gdbus drives it as a desktop's media controls would. PlayPause pauses
# and resumes, Seek moves the position, Volume is set, Next reaches the movie's second part,
# Metadata names the movie and its length, Quit ends the program; a bus monitor must have
# seen PropertiesChanged for each change and Seeked after the seek.
# The program is $TUVO_BIN, default build/bin/Tuvo_DVD. Exits non-zero when a step fails.
set -euo pipefail

# The bus is the script's own: started here, gone with it.
if [[ -z ${TUVO_MPRIS_CHECK_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "mpris_check: dbus-run-session is missing" >&2; exit 1; }
    TUVO_MPRIS_CHECK_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

session_name=mpris_check
source "$(dirname "$0")/xvfb_session.sh"
session_needs gdbus dbus-monitor
demo=$(cd "$(dirname "$bin")/.." && pwd)/share/Tuvo_DVD/demo/Demo.mvd
[[ -f $demo ]] || { echo "mpris_check: no demo movie at $demo" >&2; exit 1; }
monitor_pid=
trap 'if [[ -n $monitor_pid ]]; then kill "$monitor_pid" 2>/dev/null; fi; xvfb_session_cleanup' EXIT

fail() {
    echo "mpris_check: $*" >&2
    echo "--- program output" >&2
    cat "$work/app.log" >&2 || true
    echo "--- bus monitor" >&2
    tail -n 60 "$work/monitor.log" >&2 || true
    exit 1
}

bus() {
    gdbus call --session --dest org.mpris.MediaPlayer2.TuvoDVD \
        --object-path /org/mpris/MediaPlayer2 --method "$@"
}
player() { bus "org.mpris.MediaPlayer2.Player.$1" "${@:2}" >/dev/null; }
property() { bus org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1"; }
# The microseconds of the Position property.
position() { property Position | sed -E 's/.*int64 (-?[0-9]+).*/\1/'; }

# Waits up to 60 s until the command's output matches the pattern.
wait_for() {
    local pattern=$1 out=
    shift
    for _ in $(seq 300); do
        out=$("$@" 2>&1) || true
        [[ $out =~ $pattern ]] && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"
        sleep 0.2
    done
    fail "\"$*\" gave \"$out\", not /$pattern/"
}

# Waits up to 60 s until the bus monitor has seen a line matching the pattern.
wait_monitor() {
    for _ in $(seq 300); do
        grep -Eq -- "$1" "$work/monitor.log" && return 0
        sleep 0.2
    done
    fail "the bus monitor saw no /$1/"
}

xvfb_start
export DISPLAY=$display
dbus-monitor --session "type='signal',path='/org/mpris/MediaPlayer2'" >"$work/monitor.log" 2>&1 &
monitor_pid=$!
player_start "$bin" "$demo"

wait_for "'Playing'" property PlaybackStatus
metadata=$(property Metadata)
[[ $metadata =~ \'xesam:title\':\ \<\'Tuvo\ Demo\ Movie\'\> ]] || fail "no title in $metadata"
[[ $metadata =~ \'mpris:length\':\ \<int64\ ([0-9]+)\> ]] || fail "no length in $metadata"
((BASH_REMATCH[1] > 1000000)) || fail "a length of ${BASH_REMATCH[1]} us"
[[ $metadata =~ demo1\.mpg ]] || fail "the first part is not playing: $metadata"

player PlayPause
wait_for "'Paused'" property PlaybackStatus
wait_monitor '"Paused"'

# Paused, the position only moves by the seek: 3 s ahead, or back when too near the end.
before=$(position)
offset=3000000
((before > 5000000)) && offset=-3000000
player Seek -- "$offset" # "--": a negative offset is no option
target=$((before + offset))
for _ in $(seq 300); do
    now=$(position)
    ((now > target - 300000 && now < target + 300000)) && break
    sleep 0.2
done
((now > target - 300000 && now < target + 300000)) || fail "Seek $offset from $before gave $now"
wait_monitor 'member=Seeked'
[[ $(property PlaybackStatus) =~ \'Paused\' ]] || fail "the seek resumed playback"

player PlayPause
wait_for "'Playing'" property PlaybackStatus

bus org.freedesktop.DBus.Properties.Set org.mpris.MediaPlayer2.Player Volume '<0.5>' >/dev/null
wait_for '<0.5>' property Volume
wait_monitor 'double 0.5'

player Next
wait_for 'demo2\.mpg' property Metadata
wait_monitor 'demo2\.mpg'

bus org.mpris.MediaPlayer2.Quit >/dev/null
for _ in $(seq 300); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$app_pid" 2>/dev/null && fail "Quit did not end the program"
wait "$app_pid" || fail "the program ended with status $? after Quit"
app_pid=
echo "mpris_check: PlayPause, Seek, Volume, Next, Metadata and Quit answered; signals seen"
