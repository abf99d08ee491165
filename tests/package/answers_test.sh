#!/bin/sh
# zentova --help and --version answer with no display, from a folder with
# no data.dat, with status 0 and nothing on standard error; the version is
# the one of debian/changelog and of the metainfo's newest release; other
# arguments around them change nothing.
set -u
program=$1
source_tree=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
changelog=$(sed -n '1s/^zentova (\([^)]*\)).*/\1/p' "$source_tree/debian/changelog")
metainfo=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$source_tree"/packaging/*.metainfo.xml | head -n 1)

# answer ARGUMENTS...: runs the program on them in $tmp, DISPLAY unset
answer() {
    (cd "$tmp" && env -u DISPLAY -u XAUTHORITY HOME="$tmp" timeout 10 "$program" "$@" \
        >"$tmp/out" 2>"$tmp/err")
    status=$?
    if [ "$status" != 0 ] || [ -s "$tmp/err" ]; then
        echo "FAIL: zentova $*: status $status, standard error:"
        cat "$tmp/err"
        fail=1
    fi
}

answer --version
[ "$(cat "$tmp/out")" = "zentova $changelog" ] \
    || { echo "FAIL: --version says '$(cat "$tmp/out")', debian/changelog has $changelog"; fail=1; }
[ "$changelog" = "$metainfo" ] || { echo "FAIL: debian/changelog has $changelog, the metainfo $metainfo"; fail=1; }
answer 'an argument' --version
[ "$(cat "$tmp/out")" = "zentova $changelog" ] || { echo "FAIL: an argument before --version changed its answer"; fail=1; }

for help in --help -h; do
    answer "$help" --version
    head -n 1 "$tmp/out" | grep -q '^usage: zentova' || { echo "FAIL: zentova $help printed no usage"; cat "$tmp/out"; fail=1; }
    for word in "$changelog" Esc allegro.cfg records 'Exit status'; do
        grep -q -F -- "$word" "$tmp/out" || { echo "FAIL: zentova $help does not mention $word"; fail=1; }
    done
    long=$(awk 'length > 79' "$tmp/out")
    [ -z "$long" ] || { echo "FAIL: lines wider than 79 columns in the help:"; echo "$long"; fail=1; }
done
[ "$fail" = 0 ] && echo "--help and --version: answered without a display, status 0, version $changelog"
exit "$fail"
