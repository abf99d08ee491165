#!/bin/sh
# One front door on a fresh Debian machine:
#   sh build.sh run     install what is missing, build, start the game
#   sh build.sh test    install what is missing, build, run every test
#   sh build.sh bench   install what is missing, build, print the benchmarks
set -e
cd "$(dirname "$0")"
ROOT=$(pwd)
BUILD=${BUILD:-build}
JOBS=$(nproc 2>/dev/null || echo 2)

sh tools/install-deps.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$JOBS"

case "${1:-run}" in
    run)   cd "$BUILD" && exec ./zentova ;;
    test)  cd "$BUILD" && exec ctest --output-on-failure -j "$JOBS" ;;
    bench) exec sh "$ROOT/tools/bench.sh" "$BUILD" ;;
    build) ;;
    *)     echo "usage: sh build.sh [run|test|bench|build]" >&2; exit 2 ;;
esac
