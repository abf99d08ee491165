#!/bin/bash
# The whole test suite again and again on a loaded machine: busy loops pinned
# to each chosen core (three a core by default), and beside them ctest on
# those cores only, as many jobs as cores. One line a run (status, seconds,
# tests passed, the names of any that failed), then how many runs were green.
# It is how the suite is shown to stay green on a busy machine, on 2 cores
# and on all of them.
#
#   bash tools/suite-under-load.sh [options] [BUILD_DIR]
#   --cores LIST   the cores, as taskset takes them ("0,1", "0-3"); default all
#   --runs N       runs in a row (default 10)
#   --loops K      busy loops a core (default 3; 0 for none)
#   --tests REGEX  only the tests whose names match (ctest -R)
#   --logs DIR     each run's ctest output, as run-N.log (default
#                  BUILD_DIR/load-logs)
#
# BUILD_DIR is a build the suite has run in (sh build.sh test), default
# build/. Exits 0 when every run was green, 1 otherwise. Several at once on
# disjoint cores need a build folder each: the tests keep files in theirs.
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cores=""; runs=10; loops=3; tests=""; logs=""; build="$ROOT/build"

# The usage is the header's lines from the command to the blank line after it.
usage() { sed -n '/^#   bash tools/,/^#$/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
need() { [ $# -ge 2 ] || { echo "suite-under-load: $1 needs a value" >&2; exit 2; }; }
while [ $# -gt 0 ]; do
    case "$1" in
        --cores) need "$@"; cores=$2; shift 2 ;;
        --runs)  need "$@"; runs=$2; shift 2 ;;
        --loops) need "$@"; loops=$2; shift 2 ;;
        --tests) need "$@"; tests=$2; shift 2 ;;
        --logs)  need "$@"; logs=$2; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        -*) echo "suite-under-load: unknown option '$1'" >&2; usage >&2; exit 2 ;;
        *)  build=$1; shift ;;
    esac
done
case "$runs" in ''|*[!0-9]*|0) echo "suite-under-load: --runs takes a number of 1 or more" >&2; exit 2 ;; esac
case "$loops" in ''|*[!0-9]*) echo "suite-under-load: --loops takes a number" >&2; exit 2 ;; esac
[ -f "$build/CTestTestfile.cmake" ] || { echo "suite-under-load: $build holds no built tests; run sh build.sh test first" >&2; exit 2; }
build=$(cd "$build" && pwd)
[ -n "$cores" ] || cores="0-$(( $(nproc) - 1 ))"
# The cores one by one: taskset's own reading of the list, so a list the
# machine cannot take fails here and not halfway.
core_list=$(taskset -c "$cores" sh -c 'taskset -cp $$' 2>/dev/null) ||
    { echo "suite-under-load: this machine has no cores '$cores'" >&2; exit 2; }
core_list=${core_list##*: }
expanded=$(echo "$core_list" | tr ',' '\n' | awk -F- 'NF == 2 { for (i = $1; i <= $2; i++) print i; next } { print }')
jobs_count=$(echo "$expanded" | wc -l)
logs=${logs:-$build/load-logs}
mkdir -p "$logs"

busy=()
stop_busy() { [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null; busy=(); }
trap stop_busy EXIT
trap 'stop_busy; exit 130' INT
trap 'stop_busy; exit 143' TERM
for c in $expanded; do
    for _ in $(seq 1 "$loops"); do
        taskset -c "$c" sh -c 'while :; do :; done' &
        busy+=($!)
    done
done

echo "suite-under-load: cores $core_list ($jobs_count), $loops busy loops a core, $runs runs, logs in $logs"
green=0
for r in $(seq 1 "$runs"); do
    log="$logs/run-$r.log"
    t0=$(date +%s)
    (cd "$build" && taskset -c "$core_list" ctest --output-on-failure -j "$jobs_count" ${tests:+-R "$tests"}) > "$log" 2>&1
    rc=$?
    t1=$(date +%s)
    summary=$(grep -E 'tests passed' "$log" | tail -n 1)
    failed=$(sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' | sed 's/^[[:space:]]*[0-9]* - //' | paste -sd ';' | sed 's/;/; /g')
    [ "$rc" -eq 0 ] && green=$((green + 1))
    echo "run $r: status $rc, $((t1 - t0)) s, ${summary:-no summary}${failed:+, failed: $failed}"
done
echo "suite-under-load: $green of $runs runs green"
[ "$green" -eq "$runs" ]
