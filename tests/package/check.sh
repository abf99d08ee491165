#!/bin/bash
# The Debian package as a player meets it, on a Debian machine, as root:
# build it with the README's command, lint it, install it with apt-get,
# start the installed game from / under a private Xvfb and check that it
# reaches the same menu as the game built in build/, then purge it and
# check that none of its files is left behind.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "$(id -u)" -ne 0 ]; then
    echo "check.sh installs and removes the package: run it as root" >&2
    exit 1
fi

tmp=$(mktemp -d)
xvfb=""
game=""
cleanup() {
    [ -n "$game" ] && kill "$game" 2>/dev/null && wait "$game" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; passes=$((passes + 1)); }

tree_before=$(git status --porcelain 2>/dev/null || true)
sh build.sh deb >/dev/null
[ "$(git status --porcelain 2>/dev/null || true)" = "$tree_before" ] \
    && pass "the package build left the source tree as it was" || fail "the package build changed the source tree"
sh build.sh build >/dev/null
debs=(build/zentova_*_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: not exactly one package: ${debs[*]}"; exit 1; }
deb=${debs[0]}
pass "sh build.sh deb left $deb alone under build/"

# lintian: any error fails; the rest is shown
echo "lintian $(lintian --version | sed 's/^Lintian v//') on $deb:"
lintian --info "$deb" >"$tmp/lintian" 2>&1 || true
grep -v 'root privileges' "$tmp/lintian" || true
if grep -q '^E:' "$tmp/lintian"; then fail "lintian reports errors"; else pass "lintian: no errors"; fi

. tests/package/tree_excludes.sh
# The source package too, made in a copy of the tree (it lands beside it).
mkdir -p "$tmp/source/zentova"
tree_excludes .
tar "${excludes[@]}" -c . | tar -x -C "$tmp/source/zentova"
if (cd "$tmp/source/zentova" && dpkg-buildpackage -S -us -uc -d) >"$tmp/source.log" 2>&1; then
    echo "lintian on the source package:"
    lintian "$tmp"/source/zentova_*.dsc >"$tmp/lintian-source" 2>&1 || true
    grep -v 'root privileges' "$tmp/lintian-source" || true
    if grep -q '^E:' "$tmp/lintian-source"; then fail "lintian reports errors on the source package"
    else pass "lintian on the source package: no errors"; fi
else
    tail -n 20 "$tmp/source.log"
    fail "dpkg-buildpackage -S"
fi

if dpkg-query -W -f='${Status}' zentova 2>/dev/null | grep -q "ok installed"; then
    apt-get purge -y zentova >/dev/null 2>&1
fi
if ! DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y "./$deb" \
        >"$tmp/apt-install" 2>&1; then
    cat "$tmp/apt-install"
    echo "FAIL: apt-get install ./$deb"
    exit 1
fi
dpkg -L zentova >"$tmp/files"
pass "installed with apt-get install ./$deb ($(wc -l <"$tmp/files") paths)"

out=$(desktop-file-validate /usr/share/applications/io.github.zentova.zentova.desktop 2>&1) && [ -z "$out" ] \
    && pass "desktop-file-validate" || fail "desktop-file-validate: $out"
sh tests/package/metainfo_test.sh /usr/share/metainfo/io.github.zentova.zentova.metainfo.xml \
    && pass "the installed metainfo is valid, pedantically" || fail "appstreamcli validate --pedantic"
mkdir "$tmp/tree" && dpkg-deb -x "$deb" "$tmp/tree"
sh tests/package/metainfo_test.sh --tree "$tmp/tree" \
    && pass "the package's metainfo, desktop entry and icons are valid together, pedantically" \
    || fail "appstreamcli validate-tree --pedantic"
zcat /usr/share/man/man6/zentova.6.gz >"$tmp/zentova.6"
sh tests/package/man_test.sh "$tmp/zentova.6" && pass "installed manual page renders cleanly" \
    || fail "the installed manual page renders with warnings"
for f in /usr/lib/games/zentova/patches.dat /usr/share/games/zentova/data.dat \
         /usr/share/doc/zentova/copyright /usr/share/icons/hicolor/{48x48,64x64,128x128}/apps/io.github.zentova.zentova.png; do
    [ -s "$f" ] || fail "missing $f"
done
launcher=$(PATH="$PATH:/usr/games" command -v zentova || true)
[ "$launcher" = /usr/games/zentova ] && pass "zentova is /usr/games/zentova" || fail "zentova found as '$launcher'"

# A private X server and the library told to play silently (the sound is
# not what is checked here; a machine without a sound card stays quiet).
mkdir "$tmp/allegro"
printf '[sound]\ndigi_card = 0\nmidi_card = 0\n' >"$tmp/allegro/allegro.cfg"
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$tmp/display"
export DISPLAY=":$number" ALLEGRO="$tmp/allegro"
shot=$PWD/build/package_shot

# Waits up to 60 s for the game's picture: with "stable", for a picture
# that looks like the menu and holds still between two shots; otherwise for
# one equal to the given reference. Leaves it in $tmp/shot.
wait_for_menu() {
    local mode=$1 deadline=$((SECONDS + 60))
    : >"$tmp/previous"
    while [ $SECONDS -lt $deadline ]; do
        kill -0 "$game" 2>/dev/null || return 1
        if "$shot" "$tmp/shot"; then
            if [ "$mode" = stable ]; then
                cmp -s "$tmp/shot" "$tmp/previous" && return 0
                cp "$tmp/shot" "$tmp/previous"
            else
                cmp -s "$tmp/shot" "$mode" && return 0
            fi
        fi
        sleep 0.3
    done
    return 1
}

(cd build && exec ./zentova) >"$tmp/built.out" 2>&1 &
game=$!
if wait_for_menu stable; then
    cp "$tmp/shot" "$tmp/reference"
    pass "the built game reached its menu"
else
    cat "$tmp/built.out"
    echo "FAIL: the built game showed no menu within 60 s"
    exit 1
fi
kill "$game"; wait "$game" 2>/dev/null || true; game=""

(cd / && exec /usr/games/zentova 'an argument' '$(touch /tmp/zentova-pwned)') >"$tmp/installed.out" 2>&1 &
game=$!
if wait_for_menu "$tmp/reference"; then
    pass "the installed game, started from /, reached the same menu"
else
    cat "$tmp/installed.out"
    fail "the installed game showed no menu equal to the built game's within 60 s"
fi
kill "$game" 2>/dev/null; wait "$game" 2>/dev/null || true; game=""
[ -e /tmp/zentova-pwned ] && { rm -f /tmp/zentova-pwned; fail "an argument was run"; }

# The package's own test (debian/tests), by hand, and through autopkgtest's
# null runner where autopkgtest is installed.
sh debian/tests/smoke && pass "debian/tests/smoke, by hand" || fail "debian/tests/smoke, by hand"
if command -v autopkgtest >/dev/null; then
    if autopkgtest --no-built-binaries "$deb" ./ -- null >"$tmp/autopkgtest" 2>&1; then
        pass "autopkgtest (null runner): $(grep -m 1 -E '^smoke +PASS' "$tmp/autopkgtest" || echo smoke)"
    else
        cat "$tmp/autopkgtest"
        fail "autopkgtest (null runner)"
    fi
else
    echo "skipped: autopkgtest (null runner): autopkgtest is not installed"
fi

# Purge, and nothing of the package may be left: no file, and no folder of
# its own (folders shared with other packages stay).
apt-get purge -y zentova >"$tmp/apt-purge" 2>&1 || { cat "$tmp/apt-purge"; fail "apt-get purge zentova"; }
left=""
while read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    if [ -d "$path" ] && [ ! -L "$path" ] && [[ "$path" != *zentova* ]]; then
        continue
    fi
    left="$left $path"
done <"$tmp/files"
[ -z "$left" ] && pass "purged: none of its $(wc -l <"$tmp/files") paths is left" || fail "left after purge:$left"

echo "package: $passes passed, $failures failed"
[ "$failures" = 0 ]
