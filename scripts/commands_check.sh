#!/usr/bin/env bash
# Drives the player with the keyboard, the popup menu and the on-screen menu on a private X
# server, the bundled demo movie playing, and checks what a user would see.
#   scripts/commands_check.sh keys                   space, arrows, Z and O from the keyboard
#   scripts/commands_check.sh popup OUT.png          right click, picture of the popup menu, an
#                                                    item chosen with the keys
#   scripts/commands_check.sh menu MAIN.png CHAP.png the on-screen menu opened with M, its main
#                                                    page and its chapter page, an entry chosen
# The program is $TUVO_BIN, default build/bin/Tuvo_DVD. Exits non-zero when a step fails or a
# menu is not drawn.
set -euo pipefail

mode=${1:-}
case $mode in
keys) [[ $# -eq 1 ]] ;;
popup) [[ $# -eq 2 ]] ;;
menu) [[ $# -eq 3 ]] ;;
*) false ;;
esac || { echo "usage: $0 keys | popup OUT.png | menu MAIN.png CHAPTERS.png" >&2; exit 2; }

session_name=commands_check
source "$(dirname "$0")/xvfb_session.sh"
session_needs convert compare
demo=$(cd "$(dirname "$bin")/.." && pwd)/share/Tuvo_DVD/demo/Demo.mvd
[[ -f $demo ]] || { echo "commands_check: no demo movie at $demo" >&2; exit 1; }
log="$work/state/Tuvo_DVD/Tuvo_DVD.log"

fail() {
    echo "commands_check ($mode): $*" >&2
    echo "--- program output" >&2
    cat "$work/app.log" >&2 || true
    echo "--- log" >&2
    tail -n 30 "$log" >&2 || true
    exit 1
}

xvfb_start
export DISPLAY=$display
player_start "$bin" "$demo"

# Geometry WxH+X+Y of the viewable window whose name starts with the text, bigger than 100 x 100,
# other than the window of the (decimal) id given second.
geometry_of() {
    local id info
    for id in $(xwininfo -root -tree 2>/dev/null | awk -v p="\"$1" 'index($0, p) {print $1}'); do
        [[ -n ${2:-} ]] && (($(printf '%d' "$id") == $2)) && continue
        info=$(xwininfo -id "$id" 2>/dev/null) || continue
        grep -q 'Map State: IsViewable' <<<"$info" || continue
        awk -F: '/Absolute upper-left X/ {x = $2} /Absolute upper-left Y/ {y = $2}
                 /^ *Width/ {w = $2} /^ *Height/ {h = $2}
                 END {gsub(/ /, "", x); gsub(/ /, "", y); gsub(/ /, "", w); gsub(/ /, "", h);
                      if (w > 100 && h > 100) {printf "%sx%s+%s+%s\n", w, h, x, y; ok = 1}
                      exit !ok}' <<<"$info" && return 0
    done
    return 1
}

# Number of lines of the program's log that contain the text.
log_count() { grep -c -- "$1" "$log" 2>/dev/null || true; }

# Waits up to 10 s until the log holds more than `before` lines with the text.
wait_log() {
    local text=$1 before=$2
    for _ in $(seq 100); do
        (($(log_count "$text") > before)) && return 0
        sleep 0.1
    done
    fail "the log shows no new \"$text\""
}

# Pixels of exactly the colour in a picture.
pixels() {
    convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:int(mean*w*h)]' info:
}

shot_video() { import -window root -crop "$(geometry_of Video)" +repage "$1"; }

video=
for _ in $(seq 600); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"
    video=$(geometry_of Video) && break
    sleep 0.1
done
[[ -n $video ]] || fail "no video window"
main=$(xdotool search --sync --onlyvisible --name '^Tuvo_DVD$' | head -n1)
# Without a window manager both windows open at the top left; moved down, the main window
# docks the video window above it, where every size but full screen stays on the screen.
xdotool windowmove --sync "$main" 340 620
xdotool windowfocus --sync "$main"
sleep 1

case $mode in
keys)
    n=$(log_count 'entered)-Pause')
    xdotool key space
    wait_log 'entered)-Pause' "$n"
    n=$(log_count 'entered)-Play')
    xdotool key space
    wait_log 'entered)-Play' "$n"

    # Right twice: fast forward at 10x. The first part lasts 10 s; the movie reaches the
    # second one within seconds, so the picture really jumped ahead.
    n=$(log_count 'entered)-Forward')
    loads=$(log_count 'LoadMedia entered')
    xdotool key Right
    sleep 0.3
    xdotool key Right
    wait_log 'entered)-Forward' "$((n + 1))"
    wait_log 'LoadMedia entered' "$loads"
    xdotool key space
    sleep 0.5

    # Z three times: double size, full screen, normal size again.
    size() { geometry_of Video | cut -d+ -f1; }
    normal=$(size)
    w=${normal%x*} h=${normal#*x}
    for expected in "$((2 * w))x$((2 * h))" 1280x1024 "$normal"; do
        xdotool key z
        got=
        for _ in $(seq 50); do
            got=$(size) && [[ $got == "$expected" ]] && break
            sleep 0.1
        done
        [[ $got == "$expected" ]] || fail "Z gave a ${got:-hidden} video window, not $expected"
        xdotool windowfocus --sync "$main"
    done

    # O: the on-screen display from off (or the transient status) to status and time, then
    # the full panel (in pure green), then off.
    sleep 5.5 # the transient status of the last state change runs out
    shot_video "$work/osd0.png"
    xdotool key o o
    sleep 0.6
    shot_video "$work/osd2.png"
    xdotool key o
    sleep 0.6
    shot_video "$work/osd3.png"
    g0=$(pixels "$work/osd0.png" '#00ff00')
    g2=$(pixels "$work/osd2.png" '#00ff00')
    g3=$(pixels "$work/osd3.png" '#00ff00')
    ((g2 > g0 + 2000)) || fail "O O shows no full panel ($g0 -> $g2 green pixels)"
    ((g3 + 2000 < g2)) || fail "a third O leaves the panel on ($g2 -> $g3 green pixels)"
    ;;
popup)
    out=$2
    # Right click on the video surface, which shares the main window's popup menu.
    vw=$(xdotool search --onlyvisible --name '^Video' | head -n1)
    xdotool mousemove --window "$vw" 60 60 click 3
    box=
    for _ in $(seq 50); do
        box=$(geometry_of Tuvo_DVD "$main") && break
        sleep 0.1
    done
    [[ -n $box ]] || fail "no popup menu opened"
    sleep 0.5
    import -window root -crop "$box" +repage "$out"
    # The side band: a dark blue gradient with the program name in white, left of the items.
    band=$(convert "$out" -crop 26x100%+0+0 +repage \
        -fx '(r < 0.01 && g < 0.26 && b > 0.49 && b < 0.76) ? 1 : 0' -format '%[fx:int(mean*w*h)]' info:)
    height=${box#*x}
    height=${height%%+*}
    ((band > 26 * height / 2)) || fail "the popup menu has no side band ($band band pixels)"
    text=$(convert "$out" -crop 26x100%+0+0 +repage -fill black +opaque white -fill white \
        -opaque white -format '%[fx:int(mean*w*h)]' info:)
    ((text > 50)) || fail "no program name on the side band ($text white pixels)"
    items=$(convert "$out" -crop 100%x100%+30+0 +repage -colorspace gray -threshold 50% -negate \
        -format '%[fx:int(mean*w*h)]' info:)
    ((items > 500)) || fail "the popup menu has no item texts ($items dark pixels)"

    # Down three times selects "Pause"; Return chooses it.
    n=$(log_count 'entered)-Pause')
    xdotool key Down Down Down Return
    wait_log 'entered)-Pause' "$n"
    ;;
menu)
    back='#545429' # the menu background lines, every second row of the video area
    shot_video "$work/none.png"
    xdotool key m
    sleep 0.8
    shot_video "$2"
    xdotool key Down Down Up Up Return # down and back up, then "Playlist/Chapters"
    sleep 0.8
    shot_video "$3"
    h0=$(pixels "$work/none.png" "$back")
    h1=$(pixels "$2" "$back")
    h2=$(pixels "$3" "$back")
    area=$(identify -format '%[fx:w*h]' "$2")
    ((h1 > area / 4)) || fail "M draws no on-screen menu ($h0 -> $h1 background pixels)"
    ((h2 > area / 4)) || fail "no chapter page drawn ($h2 background pixels)"
    pages=$(compare -metric AE "$2" "$3" null: 2>&1 || true)
    # The entries differ between the pages: their texts and the main page's pictures.
    ((${pages%% *} > 5000)) || fail "the chapter page looks like the main page ($pages)"
    # Choose "Moving square" (frame 125, 5 s); the chapter page closes back to the main page.
    xdotool key Down Return
    sleep 0.8
    shot_video "$work/main-again.png"
    again=$(compare -metric AE "$2" "$work/main-again.png" null: 2>&1 || true)
    ((${again%% *} < ${pages%% *})) || fail "choosing a chapter did not return to the main page"
    xdotool key m
    sleep 0.8
    shot_video "$work/closed.png"
    h3=$(pixels "$work/closed.png" "$back")
    ((h3 < area / 20)) || fail "a second M leaves the menu on ($h3 background pixels)"
    ;;
esac
echo "commands_check $mode: ok"
