#!/bin/sh
# Installs the Debian packages the build, the game and the tests need,
# only those that are missing. Uses sudo when not run as root.
set -e
PACKAGES="cmake make g++ pkg-config liballegro4-dev libgtest-dev timgm6mb-soundfont \
xvfb xdotool libx11-dev valgrind"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
