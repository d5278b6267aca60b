#!/usr/bin/env bash
# Kills the player (SIGKILL) again and again at a random moment after asking it to end, around
# the exit write of its settings, and checks that each settings file (TuvoDVD.ini, registry.ini)
# is afterwards either wholly the old one or wholly the new one, and that no temporary file of
# a killed write survives the next start. Runs on Qt's offscreen platform.
# usage: scripts/kill_check.sh [KILLS] [SEED]   (default 200 kills, a random seed)
# The program is $TUVO_BIN, default build/bin/Tuvo_DVD.
set -euo pipefail

kills=${1:-200}
seed=${2:-$((RANDOM * 32768 + RANDOM))}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${TUVO_BIN:-$root/build/bin/Tuvo_DVD}
[[ -x $bin ]] || { echo "kill_check: no program at $bin" >&2; exit 1; }

work=$(mktemp -d)
app_pid=
cleanup() {
    local status=$?
    set +e
    [[ -n $app_pid ]] && kill -9 "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

config=$work/config
ini=$config/TuvoDVD.ini
reg=$config/Tuvo_DVD/registry.ini
log=$work/state/Tuvo_DVD/Tuvo_DVD.log
fail() {
    echo "kill_check: $*" >&2
    tail -n 20 "$work/app.log" >&2 2>/dev/null || true
    exit 1
}

ms_now() { echo $(($(date +%s%N) / 1000000)); }

# Starts the program as a user of its own and waits until its start-up is done (the log's
# separator line follows loading the settings and making the windows).
player_start() {
    mkdir -p "$config" "$work/state" "$work/data" "$work/runtime"
    chmod 700 "$work/runtime"
    rm -f "$log"
    QT_QPA_PLATFORM=offscreen TUVO_AUDIO_SINK="fakesink sync=true" TUVO_NO_MESSAGE_BOXES=1 \
        XDG_CONFIG_HOME="$config" XDG_STATE_HOME="$work/state" \
        XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
        "$bin" >"$work/app.log" 2>&1 &
    app_pid=$!
    for _ in $(seq 3000); do
        grep -q -- '^-\{10,\}' "$log" 2>/dev/null && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended during start-up"
        sleep 0.02
    done
    fail "the program did not finish its start-up within 60 s"
}

player_wait_end() {
    for _ in $(seq 1500); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.02
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the program did not end within 30 s"
    wait "$app_pid" 2>/dev/null || true
    app_pid=
}

# Temporary files of our settings writes: ".<file>.tmp-<pid>-<random>" beside the file.
temporary_files() {
    find "$config" -name '.TuvoDVD.ini.tmp-*' -o -name '.registry.ini.tmp-*'
}

# Every save rewrites these two values, so an old file carrying other ones is told apart from
# a new one; the [KillCheck] section is kept by every save as it stands.
make_old() { # reference round
    sed 's/^FormVersion=.*/FormVersion=5/; s/^PixelsPerInch=.*/PixelsPerInch=77/' "$1"
    printf '[KillCheck]\nRound=%s\n' "$2"
}
make_new() { # reference round
    cat "$1"
    printf '[KillCheck]\nRound=%s\n' "$2"
}
seed_round() {
    make_old "$work/ref.ini" "$1" >"$ini"
    make_old "$work/ref-reg.ini" "$1" >"$reg"
    make_new "$work/ref.ini" "$1" >"$work/new.ini"
    make_new "$work/ref-reg.ini" "$1" >"$work/new-reg.ini"
    cp "$ini" "$work/old.ini"
    cp "$reg" "$work/old-reg.ini"
}

# A clean first run gives the files every later save writes.
player_start
kill -TERM "$app_pid"
player_wait_end
[[ -s $ini && -s $reg ]] || fail "a clean exit wrote no settings"
cp "$ini" "$work/ref.ini"
cp "$reg" "$work/ref-reg.ini"

# A clean exit from the old files gives the new ones; when the first file changes and when
# both are written, counted from the request, set the range of the kill moments.
seed_round 0
player_start
asked=$(ms_now)
kill -TERM "$app_pid"
first=
written=
for _ in $(seq 6000); do
    if [[ -z $first ]] && ! { cmp -s "$ini" "$work/old.ini" && cmp -s "$reg" "$work/old-reg.ini"; }; then
        first=$(($(ms_now) - asked))
    fi
    if cmp -s "$ini" "$work/new.ini" && cmp -s "$reg" "$work/new-reg.ini"; then
        written=$(($(ms_now) - asked))
        break
    fi
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.005
done
player_wait_end
cmp -s "$ini" "$work/new.ini" || fail "a clean exit from the old TuvoDVD.ini did not write the expected new one"
cmp -s "$reg" "$work/new-reg.ini" || fail "a clean exit from the old registry.ini did not write the expected new one"
written=${written:-$(($(ms_now) - asked))}
first=${first:-$written}
low=$((first > 40 ? first - 40 : 0))
span=$((written + 20 - low))
echo "kill_check: the exit writes run from ${first} to ${written} ms after the request;" \
    "kills at $low-$((low + span)) ms, seed $seed"

RANDOM=$seed
declare -A outcome=()
left_over=0
for ((round = 1; round <= kills; round++)); do
    seed_round "$round"
    player_start
    stale=$(temporary_files | grep -v "\.tmp-$app_pid-" || true)
    [[ -z $stale ]] || fail "round $round: temporary files survived the start: $stale"

    delay=$((low + (RANDOM * 32768 + RANDOM) % (span + 1)))
    kill -TERM "$app_pid"
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -9 "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=

    states=
    for pair in "TuvoDVD.ini:$ini:$work/old.ini:$work/new.ini" \
        "registry.ini:$reg:$work/old-reg.ini:$work/new-reg.ini"; do
        IFS=: read -r name file old new <<<"$pair"
        if cmp -s "$file" "$old"; then
            states+=" $name=old"
        elif cmp -s "$file" "$new"; then
            states+=" $name=new"
        else
            diff "$new" "$file" >&2 || true
            fail "round $round (kill ${delay} ms after the request): $name is neither the old nor the new file"
        fi
    done
    outcome[$states]=$((${outcome[$states]:-0} + 1))
    left_over=$((left_over + $(temporary_files | wc -l)))
done

# The start after the last kill clears what that kill left.
player_start
stale=$(temporary_files | grep -v "\.tmp-$app_pid-" || true)
[[ -z $stale ]] || fail "temporary files survived the last start: $stale"
kill -TERM "$app_pid"
player_wait_end

for states in "${!outcome[@]}"; do
    echo "kill_check: ${outcome[$states]} kills left$states"
done
echo "kill_check: $kills kills, each file wholly old or wholly new; $left_over temporary files left by kills, none after the next start"
