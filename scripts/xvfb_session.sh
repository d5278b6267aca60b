# Sourced by the scripts that drive the player on a private X server. Gives:
#   root, bin         the source tree; the program ($TUVO_BIN, default build/bin/Tuvo_DVD),
#                     checked together with the X tools every such script uses
#   session_needs TOOL...
#                     ends the script when a further tool is missing
#   work              a temporary folder, removed at exit with the server and the program
#   xvfb_start        starts Xvfb on a display of its own choosing; sets display
#   player_start BIN [ARGS...]
#                     starts the program on that display as a user of its own (configuration,
#                     state, data and runtime folders under $work), audio into a sink that
#                     keeps the clock, output to $work/app.log; sets app_pid
#   window_of PREFIX  the id of the first mapped window whose name begins with PREFIX (the
#                     first word of the name; on the server in $DISPLAY)
#   player_windows    waits up to 60 s for the program's main and video windows; sets main_id
#                     and video_id; fails (1) when the program ends or they do not come
# The caller sets session_name (its messages' prefix) first.
session_needs() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$session_name: $tool is missing" >&2; exit 1; }
    done
}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${TUVO_BIN:-$root/build/bin/Tuvo_DVD}
[[ -x $bin ]] || { echo "$session_name: no program at $bin" >&2; exit 1; }
session_needs Xvfb xwininfo xdotool import

work=$(mktemp -d)
xvfb_pid=
app_pid=
display=
xvfb_session_cleanup() {
    local status=$?
    set +e
    if [[ -n $app_pid ]]; then
        kill "$app_pid" 2>/dev/null
        # A program that does not end within 10 s is not waited for any longer.
        for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
    fi
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
    exit "$status"
}
trap xvfb_session_cleanup EXIT

xvfb_start() {
    # Each session takes a display number of its own at random from a wide range and waits
    # until its own server answers there. (-displayfd makes servers started at the same moment
    # race for the lowest free number, and a loser can take the winner's socket file with it.)
    # -noreset: without it the server resets when its last client leaves (the probe below) and
    # refuses connections for a moment, so the program could start in that moment and fail.
    # The server is ours once the display's lock file names its process.
    local attempt n
    for attempt in $(seq 20); do
        n=$((100 + (RANDOM + $$ + attempt * 7919) % 900))
        [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 100); do
            kill -0 "$xvfb_pid" 2>/dev/null || break
            if [[ $( { tr -d ' ' <"/tmp/.X$n-lock"; } 2>/dev/null) == "$xvfb_pid" ]] &&
                xwininfo -display ":$n" -root >/dev/null 2>&1; then
                display=":$n"
                return 0
            fi
            sleep 0.1
        done
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    done
    echo "$session_name: could not start Xvfb" >&2
    cat "$work/xvfb.log" >&2
    exit 1
}

player_start() {
    mkdir -p "$work/config" "$work/state" "$work/data" "$work/runtime"
    chmod 700 "$work/runtime"
    # The X server has no sound card: the audio goes to a sink that keeps the clock.
    DISPLAY=$display QT_QPA_PLATFORM=xcb TUVO_AUDIO_SINK="fakesink sync=true" \
        XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
        XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
        "$@" >"$work/app.log" 2>&1 &
    app_pid=$!
}

# The tree lists each window as
#   ID "NAME": ("INSTANCE" "CLASS") ...
# and every window of the program has its name as class.
window_of() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | awk -v p="\"$1" 'index($2, p) == 1 {print $1}'); do
        if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
            echo "$id"
            return 0
        fi
    done
}

player_windows() {
    main_id=
    video_id=
    for _ in $(seq 600); do
        kill -0 "$app_pid" 2>/dev/null || return 1
        main_id=$(window_of 'Tuvo_DVD":')
        video_id=$(window_of Video)
        [[ -n $main_id && -n $video_id ]] && return 0
        sleep 0.1
    done
    return 1
}
