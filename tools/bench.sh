#!/bin/sh
# The benchmarks, side by side on one display: the game's frame loop and its
# anchors (one library vsync() a frame, a bare absolute-deadline sleeper, the
# idle floor), the menu loop, a speed-1 fade, the time from exec to the first
# picture, and the frame function on the real data. Each runs BENCH_REPEATS
# times, interleaved, and every figure is printed as its median and its
# spread (min-max). Figures only: nothing is asserted.
#
#   sh tools/bench.sh [BUILD_DIR]
#   BENCH_SECONDS  seconds of each frame loop (default 60; 5 for a smoke run)
#   BENCH_REPEATS  repeats (default 3)
#   BENCH_LOOPS    loops to run (default "game vsync sleeper flush platform
#                  idle"; "flush" is the sleeper sending each frame to the
#                  server at once: what delivery on time looks like from the
#                  server; "platform" is the same rectangles presented by the
#                  platform's frame wait, where split frames are counted)
#   BENCH_LOAD     1: the game loop again on two cores, each with two busy
#                  loops beside it ("game_loaded"): its fps is the game's
#                  time, which should stay 60.000 while the picture skips
#   BENCH_STALLS   1: the game loop again with its thread held up for 100 ms
#                  every 500 ms ("game_stalled"): its fps, the game's time,
#                  should stay 60.000 as the frame clock catches up
#   BENCH_SCALES   "2 4" (default): the game, platform and flush loops again
#                  on private 1920x1080 and 3840x2160 Xvfb servers, where full
#                  screen shows the picture at 2x and 4x ("game_2x" ... rows);
#                  "" for none
# At the defaults it takes about 14 minutes; BENCH_SECONDS=40 about 10.
#
# Runs on $DISPLAY when set (the display server's CPU is then not known),
# otherwise on a private 640x480x24 Xvfb.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
SECS=${BENCH_SECONDS:-60}
REPEATS=${BENCH_REPEATS:-3}
LOOPS=${BENCH_LOOPS:-"game vsync sleeper flush platform idle"}
SCALES=${BENCH_SCALES-"2 4"}
IDLE_SECS=$(awk -v s="$SECS" 'BEGIN { print (s < 20 ? s : 20) }')
MENU_SECS=$(awk -v s="$SECS" 'BEGIN { print (s < 10 ? s : 10) }')
RESULTS="$BUILD/bench-results.txt"
cd "$BUILD"

xvfb=""
if [ -z "$DISPLAY" ]; then
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 640x480x24 -br -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    xvfb=$!
    read -r number <"$fifo"
    rm -f "$fifo"
    export DISPLAY=":$number"
    trap 'kill $xvfb 2>/dev/null' EXIT
fi
watch_args=""
[ -n "$xvfb" ] && watch_args="--xserver-pid $xvfb"
main_display=$DISPLAY main_watch_args=$watch_args

# A private Xvfb of the size where full screen shows the picture at that
# scale, for the scaled rows: "DISPLAY PID" in scaled_N.
scaled_servers=""
for s in $SCALES; do
    case $s in 2) size=1920x1080 ;; 3) size=2560x1440 ;; 4) size=3840x2160 ;; *) continue ;; esac
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 ${size}x24 -br -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    pid=$!
    read -r number <"$fifo"
    rm -f "$fifo"
    eval "scaled_$s=\":$number $pid\""
    scaled_servers="$scaled_servers $pid"
    echo "   scale ${s}x on a private Xvfb ${size}x24 :$number (pid $pid)"
done
trap 'kill $xvfb $scaled_servers 2>/dev/null' EXIT

echo "== bench $(date -u '+%Y-%m-%d %H:%M:%S UTC') on $(hostname), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "   source $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null)$(git -C "$ROOT" diff --quiet HEAD 2>/dev/null || echo '+changes'),"\
     "platform layer last changed in $(git -C "$ROOT" log -1 --format=%h -- platform/platform_allegro.cpp 2>/dev/null)"
echo "   display $DISPLAY$([ -n "$xvfb" ] && echo " (private Xvfb 640x480x24, black root, pid $xvfb)");"\
     "loops of $SECS s (idle $IDLE_SECS s, menu $MENU_SECS s), $REPEATS repeats, interleaved"
echo "   other work on this machine shares its cores; the load above and at the end says how much"
: >"$RESULTS"

# run LABEL REPEAT [--first-picture] COMMAND...: runs one measurement under
# the damage watcher and files its figures as "LABEL REPEAT KEY VALUE".
run() {
    label=$1 repeat=$2 opts=""
    shift 2
    [ "$1" = --first-picture ] && opts=$1 && shift
    out=$("$BUILD/damage_watch" $watch_args $opts -- "$@" 2>/dev/null) || echo "   ($label run $repeat failed)"
    echo "$out" | awk -v l="$label" -v r="$repeat" '$1 == "fig" { print l, r, $2, $3 }' >>"$RESULTS"
    echo "$out" | awk -v l="$label" -v r="$repeat" '
        $1 == "fig" { f[$2] = $3 }
        END { printf "   run %s %-8s", r, l
              n = split("fps interval_p99_ms delivery_p50_ms delivery_p99_ms gaps_10ms gaps_16.7ms gaps_20ms frames_split cpu_pct exec_to_first_picture_ms flashes_before_first_picture fade_in_s", k, " ")
              for (i = 1; i <= n; i++) if (k[i] in f) printf " %s %s", k[i], f[k[i]]
              printf "\n" }'
}

r=1
while [ "$r" -le "$REPEATS" ]; do
    for loop in $LOOPS; do
        s=$SECS
        [ "$loop" = idle ] && s=$IDLE_SECS
        run "$loop" "$r" ./bench_pacing "$loop" "$s"
    done
    for s in $SCALES; do
        eval "server=\$scaled_$s"
        [ -n "$server" ] || continue
        export DISPLAY=${server% *}
        watch_args="--xserver-pid ${server#* }"
        for loop in game platform flush; do
            run "${loop}_${s}x" "$r" ./bench_pacing "$loop" "$SECS"
        done
        export DISPLAY=$main_display
        watch_args=$main_watch_args
    done
    if [ "${BENCH_LOAD:-0}" = 1 ]; then
        busy=""
        for i in 1 2 3 4; do
            taskset -c 0,1 sh -c 'while :; do :; done' &
            busy="$busy $!"
        done
        run game_loaded "$r" taskset -c 0,1 ./bench_pacing game "$SECS"
        kill $busy
    fi
    if [ "${BENCH_STALLS:-0}" = 1 ]; then
        run game_stalled "$r" ./bench_pacing stalled "$SECS"
    fi
    run menu "$r" ./bench_pacing menu "$MENU_SECS"
    run fade "$r" ./bench_pacing fade
    run startup "$r" --first-picture ./zentova
    out=$(./bench_frame)
    echo "$out" | awk -v r="$r" '$1 == "fig" { print "frame", r, $2, $3 }' >>"$RESULTS"
    echo "   run $r frame    $(echo "$out" | awk '$2 ~ /^frame_(p50|p99|max)_us$/ { printf "%s %s ", $2, $3 }')"
    r=$((r + 1))
done

echo "== end $(date -u '+%H:%M:%S UTC'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== figures: median (min-max) over $REPEATS repeats; raw figures in $RESULTS"
awk '
    function sort(a, n,   i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    }
    function show(label, key, list,   a, n, m) {
        n = split(list, a, " ")
        for (i = 1; i <= n; i++) a[i] += 0
        sort(a, n)
        m = n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        printf "  %-34s %10g   (%g-%g)\n", key, m, a[1], a[n]
    }
    $4 == "none" { next }
    {
        id = $1 SUBSEP $3
        if (!(id in vals)) { order[++keys] = id; if (!($1 in seen)) { seen[$1] = 1; labels[++nl] = $1 } }
        vals[id] = vals[id] " " $4
        by_rep[$1, $3, $2] = $4
        reps[$2] = 1
    }
    END {
        for (l = 1; l <= nl; l++) {
            label = labels[l]
            print label ":"
            for (k = 1; k <= keys; k++) {
                split(order[k], p, SUBSEP)
                if (p[1] == label) show(label, p[2], vals[order[k]])
            }
            # Points of a core above the idle floor of the same repeat.
            if (label != "idle" && ("idle" SUBSEP "cpu_pct") in vals) {
                list = ""
                for (r in reps)
                    if ((label, "cpu_pct", r) in by_rep && ("idle", "cpu_pct", r) in by_rep)
                        list = list " " (by_rep[label, "cpu_pct", r] - by_rep["idle", "cpu_pct", r])
                if (list != "") show(label, "cpu_points_above_idle", list)
            }
        }
    }' "$RESULTS"
