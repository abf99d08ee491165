#!/bin/bash
# Builds the Debian package twice, each time from a clean copy of the
# committed tree in its own folder, at another moment, with another umask,
# time zone and locale, and checks that the two .deb files are the same
# byte for byte. On a difference it shows diffoscope's report where
# diffoscope is installed, else the differing members of the packages.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_tree=$PWD
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT   # kept after a failure, for a look (see below)

. tests/package/tree_excludes.sh

# a clean clone where the tree is a git checkout and git is installed,
# else a copy of the tree without its build folders
copy_tree() {
    if command -v git >/dev/null && git -C "$source_tree" rev-parse --git-dir >/dev/null 2>&1; then
        git clone -q --no-hardlinks "$source_tree" "$1"
    else
        mkdir -p "$1"
        tree_excludes "$source_tree"
        tar -C "$source_tree" "${excludes[@]}" -c . | tar -x -C "$1"
    fi
}

# build FOLDER UMASK TZ LANG: the package of a fresh copy under FOLDER
build() {
    copy_tree "$1/zentova"
    (cd "$1/zentova" && umask "$2" && TZ=$3 LANG=$4 LC_ALL=$4 sh build.sh deb >/dev/null) \
        || { echo "FAIL: the package build in $1 failed"; exit 1; }
    ls "$1"/zentova/build/zentova_*.deb
}
# POSIX time zones, so no time zone data is needed; 14 hours east and 12
# west of UTC, so the two builds see different calendar days.
first=$(build "$tmp/one" 022 XST-14 C.UTF-8)
sleep 1.1   # at least one second later, as a clock with seconds sees it
second=$(build "$tmp/second build, another folder" 002 YST+12 C)

echo "built $(basename "$first") in $tmp/one and in $tmp/second build, another folder"
if cmp "$first" "$second"; then
    echo "ok: the two packages are the same byte for byte ($(stat -c %s "$first") bytes, sha256 $(sha256sum <"$first" | cut -c1-16)...)"
    exit 0
fi
echo "FAIL: the two packages differ; both builds are kept in $tmp"
trap - EXIT
if command -v diffoscope >/dev/null; then
    diffoscope "$first" "$second" || true
else
    for deb in "$first" "$second"; do
        mkdir -p "$deb.x"
        dpkg-deb -R "$deb" "$deb.x"
    done
    diff -r "$first.x" "$second.x" || true
fi
exit 1
