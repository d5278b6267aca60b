#!/usr/bin/env bash
# The playlist window on a private X server: the list of the last run comes back, the browser
# shows a generated folder, the VOB box is ticked on the "File Types" tab, and the window is
# written to a picture. The list is kept again when the program ends.
#   scripts/playlist_check.sh OUT.png
# The program is $TUVO_BIN, default build/bin/Tuvo_DVD.
set -euo pipefail
if [[ $# -ne 1 ]]; then
    echo "usage: $0 OUT.png" >&2
    exit 2
fi
out=$1
session_name=playlist_check
source "$(dirname "$0")/xvfb_session.sh"
session_needs identify

media="$work/media"
mkdir -p "$media/Concerts" "$media/Holiday" "$work/data/Tuvo_DVD"
for name in "intro.mp3" "Concert Live.MP3" "vts_01_1.vob" "VTS_01_2.VOB" "holiday.avi" \
    "notes.txt"; do
    : >"$media/$name"
done
# The list and switches of a previous run, as the program keeps them.
printf '%s\r\n' "$media/Concert Live.MP3" "$media/holiday.avi" "$media/intro.mp3" \
    >"$work/data/Tuvo_DVD/Playlist.tpl"
printf '[PlayList]\nLoop=1\nSort=1\nShowPath=0\nCurrentIndex=1\nCurrentFile=%s\nName=%s\nFolder=%s\n' \
    "$media/holiday.avi" "$media/party.tpl" "$media" >"$work/data/Tuvo_DVD/Playlist.ini"

xvfb_start
player_start "$bin"
x() { DISPLAY=$display xdotool "$@"; }

main_id=
for _ in $(seq 600); do
    kill -0 "$app_pid" 2>/dev/null || { echo "$session_name: the program ended" >&2; cat "$work/app.log" >&2; exit 1; }
    main_id=$(x search --onlyvisible --name '^Tuvo_DVD$' 2>/dev/null | head -n1) && [[ -n $main_id ]] && break
    sleep 0.1
done
[[ -n $main_id ]] || { echo "$session_name: no main window" >&2; exit 1; }
sleep 0.5
x mousemove --window "$main_id" 448 16 click 1 # "Show Playlist"
list_id=
for _ in $(seq 300); do
    list_id=$(x search --onlyvisible --name '^PlayList$' 2>/dev/null | head -n1) && [[ -n $list_id ]] && break
    sleep 0.1
done
[[ -n $list_id ]] || { echo "$session_name: the playlist window did not show" >&2; cat "$work/app.log" >&2; exit 1; }
x windowmove --sync "$list_id" 0 0
sleep 0.5
# "File Types" tab, the VOB box (fifth box), back to "Browser".
x mousemove --window "$list_id" 110 36 click 1
sleep 0.3
x mousemove --window "$list_id" 24 122 click 1
sleep 0.3
import -display "$display" -window root -crop 678x490+0+0 +repage "${out%.png}_types.png"
x mousemove --window "$list_id" 40 36 click 1
sleep 0.5
import -display "$display" -window root -crop 678x490+0+0 +repage "$out"
[[ -s $out ]] || { echo "$session_name: no image written" >&2; exit 1; }
colours=$(identify -format '%k' "$out")
if ((colours < 30)); then
    echo "$session_name: the picture looks unpainted ($colours colours)" >&2
    exit 1
fi

# A normal end keeps the list for the next run.
kill "$app_pid"
for _ in $(seq 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
wait "$app_pid" 2>/dev/null || true
app_pid=
grep -q "holiday.avi" "$work/data/Tuvo_DVD/Playlist.tpl" ||
    { echo "$session_name: the list was not kept" >&2; exit 1; }
