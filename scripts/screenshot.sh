#!/usr/bin/env bash
# Screenshot of the player on a private X server.
#   scripts/screenshot.sh OUT.png            the main window, nothing open
#   scripts/screenshot.sh --video OUT.png    the video window playing a generated test film
#   scripts/screenshot.sh --demo OUT.png     the video window playing the bundled demo movie with
#                                            its English subtitles on the picture
#   scripts/screenshot.sh --demo-osd OUT.png the same with the full on-screen panel (OSD mode 4),
#                                            switched on with the main window's OSD button
#   scripts/screenshot.sh --osd WxH OUT.png  the full panel over a generated film of W x H pixels
#                                            (the video window takes the film's size)
#   scripts/screenshot.sh --dock OUT.png     the whole screen after the demo movie has changed
#                                            from part 1 to part 2 with the main window at the
#                                            top of the screen
# The program is $TUVO_BIN, default build/bin/Tuvo_DVD. Exits non-zero when the picture
# looks unpainted, when two texts of the on-screen panel overlap, or (--dock) when the video
# window was seen off the screen.
# In the demo modes $TUVO_DEMO_DESCRIPTOR may name another descriptor to open and
# $TUVO_DEMO_SUBTITLE the caption of the subtitle stream to show (default "ENG English").
set -euo pipefail

mode=main
osd=false
film_size=640x480
if [[ ${1:-} == --demo-osd ]]; then
    osd=true
    set -- --demo "${@:2}"
fi
if [[ ${1:-} == --osd ]]; then
    osd=true
    film_size=${2:-}
    [[ $film_size =~ ^[0-9]+x[0-9]+$ ]] || { echo "screenshot: --osd needs WxH" >&2; exit 2; }
    set -- --video "${@:3}"
fi
if [[ ${1:-} == --video || ${1:-} == --demo || ${1:-} == --dock ]]; then
    mode=${1#--}
    shift
fi
if [[ $# -ne 1 ]]; then
    echo "usage: $0 [--video|--demo|--demo-osd|--osd WxH|--dock] OUT.png" >&2
    exit 2
fi
out=$1
session_name=screenshot
source "$(dirname "$0")/xvfb_session.sh"
session_needs identify ffmpeg

args=()
if [[ $mode == video ]]; then
    film="$work/testfilm.mpg"
    ffmpeg -v error -y -f lavfi -i "testsrc=size=$film_size:rate=25" -f lavfi -i sine=frequency=440 \
        -t 20 -f mpeg -c:v mpeg1video -b:v 2M -c:a mp2 "$film"
    args=("$film")
fi
mkdir -p "$work/config"
if [[ $mode == demo || $mode == dock ]]; then
    demo=$(cd "$(dirname "$bin")/.." && pwd)/share/Tuvo_DVD/demo/Demo.mvd
    demo=${TUVO_DEMO_DESCRIPTOR:-$demo}
    [[ -f $demo ]] || { echo "screenshot: no demo movie at $demo" >&2; exit 1; }
    args=("$demo")
    # The remembered subtitle language is stored scrambled: each byte XOR the key, in hex.
    scramble() {
        local text=$1 key=$2 hex= i c k
        for ((i = 0; i < ${#text}; i++)); do
            printf -v c '%d' "'${text:i:1}"
            printf -v k '%d' "'${key:i%${#key}:1}"
            printf -v hex '%s%02x' "$hex" $((c ^ k))
        done
        echo "$hex"
    }
    subtitle=${TUVO_DEMO_SUBTITLE:-ENG English}
    printf '[Options]\nchbLastSubtitle_Checked=1\nsvLastSubtitle=%s\n' \
        "$(scramble "$subtitle" Moonlighters)" >"$work/config/TuvoDVD.ini"
fi

xvfb_start
# With the panel on, the display lists the texts it draws (as debug lines of the engine).
logging_rules=
$osd && logging_rules=tuvo.engine.debug=true
QT_LOGGING_RULES=$logging_rules player_start "$bin" "${args[@]}"

# The main window is named after the program, the video window's name begins with "Video";
# Qt's helper windows are smaller than either.
if [[ $mode != main ]]; then pattern='"Video'; min=100; else pattern='"Tuvo_DVD"'; min=20; fi
# Width, height, left and top of the first such window that is mapped.
window_frame() {
    local id info w h x y
    for id in $(xwininfo -display "$display" -root -tree 2>/dev/null |
        awk -v p="$pattern" 'index($0, p) {print $1}'); do
        info=$(xwininfo -display "$display" -id "$id" 2>/dev/null) || continue
        grep -q 'Map State: IsViewable' <<<"$info" || continue
        w=$(awk -F: '/^ *Width/ {gsub(/ /, "", $2); print $2}' <<<"$info")
        h=$(awk -F: '/^ *Height/ {gsub(/ /, "", $2); print $2}' <<<"$info")
        ((w > min && h > min)) || continue
        x=$(awk -F: '/Absolute upper-left X/ {gsub(/ /, "", $2); print $2}' <<<"$info")
        y=$(awk -F: '/Absolute upper-left Y/ {gsub(/ /, "", $2); print $2}' <<<"$info")
        echo "$w $h $x $y"
        return 0
    done
    return 1
}
# The window as a crop geometry for import; a window partly off the screen is cut to it.
find_window() {
    local w h x y
    read -r w h x y < <(window_frame) || return 1
    ((x < 0)) && { w=$((w + x)); x=0; }
    ((y < 0)) && { h=$((h + y)); y=0; }
    echo "${w}x${h}+${x}+${y}"
}

# A loaded machine (a parallel build) can take a while to start the program and open the film.
geometry=
for _ in $(seq 600); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        echo "screenshot: the program ended early" >&2
        cat "$work/app.log" >&2
        exit 1
    fi
    geometry=$(find_window) && break
    sleep 0.1
done
[[ -n $geometry ]] || { echo "screenshot: no $mode window" >&2; cat "$work/app.log" >&2; exit 1; }
if $osd; then
    # Without a window manager the main window opens at the top left and the video window
    # docks below it. For the demo the main window is moved down, so the video window docks
    # above it. Then the OSD button goes from the transient status (5) to 3 and 4. The button
    # sits in the second row of the panel's right-hand block.
    main_id=$(DISPLAY=$display xdotool search --sync --onlyvisible --name '^Tuvo_DVD$' | head -n1)
    if [[ $mode == demo ]]; then
        DISPLAY=$display xdotool windowmove --sync "$main_id" 340 600
        sleep 0.3
    fi
    for _ in 1 2; do
        DISPLAY=$display xdotool mousemove --window "$main_id" 541 71 click 1
        sleep 0.3
    done
    geometry=$(find_window)
fi
if [[ $mode == dock ]]; then
    # The main window stays where it opened, at the top of the screen. The video window is
    # watched through the movie's change from part 1 (10 s) to part 2 and 2 s beyond.
    read -r screen_w screen_h < <(xwininfo -display "$display" -root |
        awk -F: '/^ *Width/ {w = $2} /^ *Height/ {h = $2} END {print w + 0, h + 0}')
    movie_log="$work/state/Tuvo_DVD/Tuvo_DVD.log"
    changed_at=
    for ((i = 0; i < 600; i++)); do
        kill -0 "$app_pid" 2>/dev/null || { echo "screenshot: the program ended" >&2; exit 1; }
        if frame=$(window_frame); then
            read -r w h x y <<<"$frame"
            if ((x < 0 || y < 0 || x + w > screen_w || y + h > screen_h)); then
                echo "screenshot: the video window is off the ${screen_w}x${screen_h} screen" \
                    "at ${w}x${h}+${x}+${y}" >&2
                exit 1
            fi
        fi
        # The first part is opened directly; each later part is loaded.
        loads=$(grep -c 'LoadMedia entered' "$movie_log" 2>/dev/null || true)
        [[ -z $changed_at ]] && ((${loads:-0} >= 1)) && changed_at=$i
        [[ -n $changed_at ]] && ((i >= changed_at + 20)) && break
        sleep 0.1
    done
    [[ -n $changed_at ]] || { echo "screenshot: the movie never reached part 2" >&2; exit 1; }
    geometry=${screen_w}x${screen_h}+0+0
else
    sleep 1.5 # let the first paint land and the film play a little
    # The demo's first subtitle runs from 0.5 s to 4 s of the movie.
fi

# Subtitles are white text in the lower part of the picture.
white_pixels() {
    convert "$out" -gravity south -crop 100%x35%+0+0 +repage -fill black +opaque white \
        -fill white -opaque white -format '%[fx:int(mean*w*h)]' info:
}
import -display "$display" -window root -crop "$geometry" +repage "$out"
[[ -s $out ]] || { echo "screenshot: no image written" >&2; exit 1; }
# The demo shows a subtitle most of the time, with gaps of up to a second between two; a slow
# build (the sanitizer one) may reach the picture in such a gap, so a few more pictures are
# taken until one holds a subtitle.
if [[ $mode == demo ]]; then
    for _ in $(seq 20); do
        (($(white_pixels) >= 50)) && break
        sleep 0.5
        import -display "$display" -window root -crop "$geometry" +repage "$out"
    done
fi
# An unpainted window has a handful of colours; the skinned panel has thousands, and the
# test film has colour bars, a gradient and a counter.
colours=$(identify -format '%k' "$out")
if ((colours < 200)); then
    echo "screenshot: the picture looks unpainted ($colours colours)" >&2
    cat "$work/app.log" >&2
    exit 1
fi
if $osd; then
    # The panel is drawn in pure green: title, rows, segments and volume lines.
    green=$(convert "$out" -fill black +opaque '#00ff00' -fill white -opaque '#00ff00' \
        -format '%[fx:int(mean*w*h)]' info:)
    if ((green < 3000)); then
        echo "screenshot: no on-screen panel on the picture ($green green pixels)" >&2
        cat "$work/app.log" >&2
        exit 1
    fi
    # The texts of the last complete drawing, as the display listed them ("osd paint WxH texts
    # N", then N times "osd text x y w h text": the box the glyphs cover). No two may overlap.
    # The full panel has at least 19: status, time, title, five rows of two and six letters
    # (the time's label is empty while the elapsed time shows).
    want=
    [[ $mode == video ]] && want=$film_size
    if ! report=$(awk -v want="$want" '
        function keep(i) {
            if (n == 0 || n != declared)
                return
            m = n
            size = drawn
            for (i = 1; i <= n; i++) {
                X[i] = x[i]; Y[i] = y[i]; W[i] = w[i]; H[i] = h[i]; T[i] = t[i]
            }
        }
        / osd paint / { keep(); n = 0; drawn = $(NF - 2); declared = $NF; next }
        / osd text / {
            n++
            for (f = 1; $f != "text"; f++) {}
            x[n] = $(f + 1); y[n] = $(f + 2); w[n] = $(f + 3); h[n] = $(f + 4)
            t[n] = $0
            sub(/^.* osd text -?[0-9]+ -?[0-9]+ [0-9]+ [0-9]+ /, "", t[n])
            next
        }
        END {
            keep()
            if (m < 19) { printf "no full on-screen panel was drawn (%d texts)\n", m; exit 1 }
            if (want != "" && size != want) {
                printf "the panel was %s, not %s\n", size, want
                exit 1
            }
            bad = 0
            for (i = 1; i <= m; i++)
                for (j = i + 1; j <= m; j++)
                    if (X[i] < X[j] + W[j] && X[j] < X[i] + W[i] &&
                        Y[i] < Y[j] + H[j] && Y[j] < Y[i] + H[i]) {
                        printf "\"%s\" %d,%d %dx%d overlaps \"%s\" %d,%d %dx%d\n",
                            T[i], X[i], Y[i], W[i], H[i], T[j], X[j], Y[j], W[j], H[j]
                        bad = 1
                    }
            if (!bad)
                printf "panel %s: %d texts, none overlapping\n", size, m
            exit bad
        }' "$work/app.log"); then
        echo "screenshot: $report" >&2
        exit 1
    fi
    echo "$report"
fi
if [[ $mode == demo ]]; then
    white=$(white_pixels)
    if ((white < 50)); then
        echo "screenshot: no subtitle on the picture ($white white pixels)" >&2
        cat "$work/app.log" >&2
        exit 1
    fi
fi
echo "$out"
