#!/bin/sh
# Installs the Debian packages that one use of the source tree needs, only
# those that are missing:
#   sh tools/install-deps.sh run    building and playing
#   sh tools/install-deps.sh test   the above and what the tests need
#   sh tools/install-deps.sh deb    the above and what the package build and
#                                   its checks need
# As root it installs them; otherwise through sudo when the user may use it;
# otherwise it names the exact command to run as an administrator.
set -e
RUN_PACKAGES="cmake make g++ pkg-config liballegro4-dev timgm6mb-soundfont libx11-dev"
TEST_PACKAGES="$RUN_PACKAGES libgtest-dev xvfb xdotool strace libxdamage-dev valgrind desktop-file-utils man-db gdb xserver-xorg-core xserver-xorg-video-dummy openbox x11-utils x11-xserver-utils"
DEB_PACKAGES="$TEST_PACKAGES build-essential fakeroot debhelper dpkg-dev lintian appstream"

case "${1:-run}" in
    run)  PACKAGES=$RUN_PACKAGES ;;
    test) PACKAGES="$TEST_PACKAGES appstream" ;;
    deb)  PACKAGES="$DEB_PACKAGES autopkgtest" ;;
    *)    echo "usage: sh tools/install-deps.sh [run|test|deb]" >&2; exit 2 ;;
esac

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

command_line="apt-get install --no-install-recommends$missing"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n -l apt-get >/dev/null 2>&1; then
        SUDO="sudo -n"
    elif command -v sudo >/dev/null 2>&1 && [ -t 0 ] && sudo -l apt-get >/dev/null 2>&1; then
        SUDO=sudo
    else
        echo "Zentova needs Debian packages that are not installed, and this user may not" >&2
        echo "install them. Ask an administrator to run, as root:" >&2
        echo "" >&2
        echo "    apt-get update && $command_line" >&2
        echo "" >&2
        echo "then run this command again." >&2
        exit 1
    fi
fi

log=$(mktemp "${TMPDIR:-/tmp}/zentova-install-XXXXXX")
echo "Installing:$missing"
if ! { $SUDO apt-get update && DEBIAN_FRONTEND=noninteractive $SUDO apt-get \
        -o DPkg::Lock::Timeout=600 install -y --no-install-recommends $missing; } >"$log" 2>&1; then
    echo "Installing the packages failed; apt-get's output is in $log" >&2
    tail -n 5 "$log" >&2
    exit 1
fi
rm -f "$log"
