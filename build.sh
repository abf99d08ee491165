#!/bin/sh
# One front door on a fresh Debian machine:
#   sh build.sh run     install what is missing, build, start the game
#   sh build.sh test    install what is missing, build, run every test
#   sh build.sh bench   install what is missing, build, print the benchmarks
#   sh build.sh deb     install what is missing, build build/zentova_*.deb
set -e
cd "$(dirname "$0")"
ROOT=$(pwd)
BUILD=${BUILD:-build}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

usage() {
    cat <<'TEXT'
usage: sh build.sh [run|test|bench|build|deb]
  run     install what building and playing need, build, start the game (default)
  test    also install what the tests need, build, run every test
  bench   as test, then print the benchmarks
  build   as run, without starting the game
  deb     build the Debian package build/zentova_VERSION_ARCH.deb
TEXT
}

# Builds the package in a copy of the tree under $BUILD, so the source tree
# gets no debris, and keeps only the .deb.
build_deb() {
    work="$BUILD/deb"
    # dpkg-buildflags leaves out the map that keeps the build's folder out
    # of the program (-ffile-prefix-map) when that folder's path has a space
    # or another odd character, so such a build happens in /tmp instead
    case "$ROOT/$work" in
        *[!A-Za-z0-9._/+-]*) work=$(mktemp -d /tmp/zentova-deb-XXXXXX) ;;
    esac
    rm -rf "$work" "$BUILD"/zentova_*.deb
    mkdir -p "$work/zentova"
    # every top-level build folder stays out of the copy
    set -- --exclude=./.git
    for dir in ./build*/ "./$BUILD/"; do
        [ -d "$dir" ] && set -- "$@" --exclude="${dir%/}"
    done
    tar -c "$@" . | tar -x -C "$work/zentova"
    log="$work/build.log"
    if ! (cd "$work/zentova" && DEB_BUILD_OPTIONS="noautodbgsym ${DEB_BUILD_OPTIONS:-}" \
            dpkg-buildpackage -b -us -uc -j"$JOBS") >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        echo "The package build failed; its output is in $log" >&2
        exit 1
    fi
    mv "$work"/zentova_*.deb "$BUILD"/
    mv "$log" "$BUILD"/deb-build.log
    rm -rf "$work"
    ls "$BUILD"/zentova_*.deb
}

command=${1:-run}
case "$command" in
    run|build)  deps=run ;;
    test|bench) deps=test ;;
    deb)        deps=deb ;;
    -h|--help|help) usage; exit 0 ;;
    *)          echo "sh build.sh: unknown command '$command'" >&2; usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "sh build.sh: one command only; '$2' is one too many" >&2; usage >&2; exit 2; }

sh tools/install-deps.sh "$deps"
if [ "$command" = deb ]; then
    mkdir -p "$BUILD"
    build_deb
    exit 0
fi
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$JOBS"

case "$command" in
    run)   cd "$BUILD" && exec ./zentova ;;
    test)  cd "$BUILD" && exec ctest --output-on-failure -j "$JOBS" ;;
    bench) exec sh "$ROOT/tools/bench.sh" "$BUILD" ;;
esac
