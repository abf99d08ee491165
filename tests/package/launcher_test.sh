#!/bin/sh
# The installed launcher, started from a folder whose path has spaces and
# with arguments that a shell would expand or run, must start the game in
# its data folder with those arguments and its environment unchanged, and
# run nothing else. The game is replaced by a stub that records what it got.
# The install prefix itself has spaces, a quote and a dollar in it.
set -eu
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/pre fix's \$HOME \`x\`"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -f "$prefix/share/games/zentova/data.dat" ] || { echo "data.dat not installed"; exit 1; }
[ -f "$prefix/lib/games/zentova/patches.dat" ] || { echo "patches.dat not beside the program"; exit 1; }

cat >"$prefix/lib/games/zentova/zentova" <<'STUB'
#!/bin/sh
{ pwd; echo "$#"; for a in "$@"; do printf '<%s>\n' "$a"; done
  printf 'probe=<%s>\n' "$ZENTOVA_PROBE"; } >"$ZENTOVA_RECORD"
exit 7
STUB
chmod +x "$prefix/lib/games/zentova/zentova"

caller="$tmp/a folder with  spaces"
mkdir "$caller"
: >"$caller/x"     # something for a stray * to match
status=0
(cd "$caller" && ZENTOVA_PROBE='$(touch pwned) `touch pwned`' ZENTOVA_RECORD="$tmp/record" \
    "$prefix/games/zentova" '$(touch pwned)' ';' '*' '-x' '' 'two  words' '`touch pwned`' '|' \
    '"' "'" '--' '$HOME') || status=$?

fail=0
[ "$status" = 7 ] || { echo "launcher exit status $status, the game's was 7"; fail=1; }
{
    printf '%s\n' "$prefix/share/games/zentova" 12
    printf '<%s>\n' '$(touch pwned)' ';' '*' '-x' '' 'two  words' '`touch pwned`' '|' '"' "'" '--' '$HOME'
    printf 'probe=<%s>\n' '$(touch pwned) `touch pwned`'
} >"$tmp/expected"
if ! cmp -s "$tmp/expected" "$tmp/record"; then
    echo "the game got other arguments, environment or folder:"
    diff "$tmp/expected" "$tmp/record" || true
    fail=1
fi
if [ -n "$(find "$tmp" -name 'pwned*')" ]; then
    echo "an argument was run: $(find "$tmp" -name 'pwned*')"
    fail=1
fi
[ "$fail" = 0 ] && echo "launcher: data folder, 12 odd arguments and the environment passed through"
exit "$fail"
