#!/usr/bin/env bash
# The player on a private X server with the Menu test disc (scripts/make_test_dvd.sh) given on
# the command line; the picture of the screen goes to OUT.png.
#   menu OUT.png   the mouse moves over the menu's second button: the screen must show the
#                  highlight colour (yellow) there and not at the first button
#   grab OUT.png   the panel's "Capture Frame" button on the menu: the grabber window must open
#                  with a picture that is not blank and is the captured Grab.bmp, scaled
# The program is $TUVO_BIN, default build/bin/Tuvo_DVD.
set -euo pipefail

if [[ $# -ne 2 || ($1 != menu && $1 != grab) ]]; then
    echo "usage: $0 menu|grab OUT.png" >&2
    exit 2
fi
mode=$1
out=$2
session_name=dvd_menu_check
source "$(dirname "$0")/xvfb_session.sh"
session_needs convert compare identify
fail() {
    echo "dvd_menu_check: $*" >&2
    cat "$work/app.log" >&2 2>/dev/null || true
    exit 1
}

bash "$root/scripts/make_test_dvd.sh" "$work/discs"

xvfb_start
export DISPLAY=$display
player_start "$bin" "$work/discs/Menu"

player_windows || fail "the program ended or the DVD opened no video window"

# The window's place on the screen and size: X Y W H.
geometry_of() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# The colour of the screen at a point, as #RRGGBB.
colour_at() {
    convert "$1" -crop "1x1+$2+$3" +repage -format '#%[hex:p{0,0}]' info: | cut -c1-7
}

yellow() { [[ $1 =~ ^#(F[0-9A-F]|E[0-9A-F])(F[0-9A-F]|E[0-9A-F])[0-5][0-9A-F]$ ]]; }

# The menu picture is 720 x 576 pixels of PAL 4:3 (768 x 576 square pixels), kept in aspect
# in the video window; a point of the picture on the screen:
screen_point() {
    read -r vx vy vw vh < <(geometry_of "$video_id")
    awk -v vx="$vx" -v vy="$vy" -v vw="$vw" -v vh="$vh" -v px="$1" -v py="$2" 'BEGIN {
        s = vw / 768 < vh / 576 ? vw / 768 : vh / 576
        pw = 768 * s; ph = 576 * s
        printf "%d %d\n", vx + (vw - pw) / 2 + px * pw / 720, vy + (vh - ph) / 2 + py * ph / 576 }'
}

# The window takes the menu's size once its picture has come.
for _ in $(seq 300); do
    read -r _ _ vw vh < <(geometry_of "$video_id")
    [[ $vw == 720 && $vh == 576 ]] && break
    sleep 0.1
done
[[ $vw == 720 && $vh == 576 ]] || fail "the video window is ${vw}x${vh}, not the menu's 720x576"

read -r b1x b1y < <(screen_point 200 130)
read -r b2x b2y < <(screen_point 200 280)

# Waits until the screen shows the highlight colour at X Y; with "move", the mouse moves there
# each time (the navigator takes the buttons up once the menu's picture holds).
wait_for_highlight() {
    local i
    for i in $(seq 100); do
        [[ ${3:-} == move ]] && xdotool mousemove $(($1 + i % 2)) "$2"
        sleep 0.2
        import -window root "$work/screen.png"
        yellow "$(colour_at "$work/screen.png" "$1" "$2")" && return 0
    done
    return 1
}

if [[ $mode == menu ]]; then
    wait_for_highlight "$b2x" "$b2y" move ||
        fail "no highlight at the second button ($(colour_at "$work/screen.png" "$b2x" "$b2y"))"
    first=$(colour_at "$work/screen.png" "$b1x" "$b1y")
    ! yellow "$first" || fail "the first button is highlighted too ($first)"
    cp "$work/screen.png" "$out"
    echo "$out"
    exit 0
fi

# The menu opens with its first button highlighted; the capture is to show it.
wait_for_highlight "$b1x" "$b1y" || fail "no highlight at the first button"
# Panel cell of "Capture Frame": row 3 of the right-hand button block, second cell.
grab_id=
for i in $(seq 60); do
    xdotool mousemove --window "$main_id" 482 100 click 1
    for _ in $(seq 10); do
        grab_id=$(window_of Grabber)
        [[ -n $grab_id ]] && break 2
        sleep 0.1
    done
done
[[ -n $grab_id ]] || fail "Capture Frame opened no grabber window"
bitmap=$work/state/Tuvo_DVD/Grab.bmp
[[ -f $bitmap ]] || bitmap=$(find "$work/state" -name Grab.bmp | head -1)
[[ -f $bitmap ]] || fail "no Grab.bmp under the state folder"
sleep 1 # the grabber draws its picture
import -window root "$out"

# The picture area of the grabber: 313 x 225 at (12, 12), the bitmap scaled into it in aspect.
read -r gx gy _ _ < <(geometry_of "$grab_id")
read -r bw bh < <(identify -format '%w %h\n' "$bitmap")
read -r sw sh < <(awk -v w="$bw" -v h="$bh" 'BEGIN {
    s = 313 / w < 225 / h ? 313 / w : 225 / h; printf "%d %d\n", w * s, h * s }')
convert "$out" -crop "${sw}x${sh}+$((gx + 12 + (313 - sw) / 2))+$((gy + 12 + (225 - sh) / 2))" \
    +repage "$work/shown.png"
convert "$bitmap" -resize "${sw}x${sh}!" "$work/expected.png"
spread=$(convert "$work/shown.png" -colorspace gray -format '%[fx:int(standard_deviation*1000)]' info:)
((spread > 50)) || fail "the grabber's picture is blank (spread $spread)"
# compare ends with 1 when the pictures differ at all.
difference=$({ compare -metric RMSE "$work/shown.png" "$work/expected.png" null: 2>&1 || true; } |
    sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
awk -v d="$difference" 'BEGIN { exit (d != "" && d < 0.08 ? 0 : 1) }' ||
    fail "the grabber's picture differs from Grab.bmp (RMSE $difference)"
echo "dvd_menu_check: grabber picture spread $spread, RMSE $difference against Grab.bmp"
echo "$out"
