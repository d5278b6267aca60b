#!/usr/bin/env bash
# The options dialog driven from the keyboard on a private X server: a folder typed into
# "First CD" is what the program reads back after it has been ended and started again.
#   scripts/options_check.sh OUT.png    OUT.png: the dialog of the second run, "First CD" shown
# The program is $TUVO_BIN, default build/bin/Tuvo_DVD.
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: $0 OUT.png" >&2; exit 2; }
out=$1
session_name=options_check
source "$(dirname "$0")/xvfb_session.sh"
ini="$work/config/TuvoDVD.ini"

fail() {
    echo "options_check: $*" >&2
    echo "--- program output" >&2
    cat "$work/app.log" >&2 || true
    echo "--- settings" >&2
    cat "$ini" >&2 || true
    exit 1
}

# Starts the program and opens its options dialog with the Options button; sets dialog.
open_options() {
    player_start "$bin"
    local main
    main=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tuvo_DVD$' | head -n1) ||
        fail "no main window"
    xdotool windowmove --sync "$main" 40 40
    xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
    # The Options button: the second utility button at the top right of the panel.
    xdotool mousemove --window "$main" 476 16 click 1
    dialog=$(timeout 60 xdotool search --sync --onlyvisible --name '^Options$' | head -n1) ||
        fail "the Options button opened no dialog"
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    sleep 0.5
}

# Ends the program as the session does (a termination signal) and waits for it.
stop_program() {
    kill "$app_pid"
    for _ in $(seq 150); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "the program did not end"
    wait "$app_pid" 2>/dev/null || true
    app_pid=
}

value() { grep -a "^$1=" "$ini" | head -n1 | cut -d= -f2- | tr -d '\r'; }

xvfb_start
export DISPLAY=$display

open_options
# The focus starts on the page tabs ("Player"): Tab reaches the sub-page tabs ("Source"), then
# "First CD".
xdotool key Tab Tab ctrl+a
xdotool type --delay 20 '/media/film/'
xdotool key Escape
sleep 0.5
stop_program
[[ $(value edtCD1Root_Text) == /media/film/ ]] || fail "First CD was not written"

# The second run reads them back: its own end writes the controls again.
open_options
import -window "$dialog" "$out"
xdotool key Escape
sleep 0.5
stop_program
[[ $(value edtCD1Root_Text) == /media/film/ ]] || fail "First CD was not read back"
identify "$out" >/dev/null || fail "no picture of the dialog"
echo "options_check: settings read back after a restart; dialog in $out"
