#!/bin/bash
# Runs the CI (.ci/run) on a fresh minimal Debian system of the named
# release, as a new user's machine would be: debootstrap makes the system
# from deb.debian.org, the committed tree is cloned into it, and .ci/run
# installs what it needs with apt-get and runs every test there.
#   sudo bash tools/chroot-ci.sh bookworm|trixie [--keep] [FOLDER]
# FOLDER (default /var/tmp/zentova-chroot-RELEASE-PID) is removed at the
# end unless --keep is given. Prints the time taken, the number of packages
# before and after, and ends with the status of .ci/run.
set -euo pipefail
usage() { echo "usage: bash tools/chroot-ci.sh RELEASE [--keep] [FOLDER]" >&2; exit 2; }
[ $# -ge 1 ] || usage
release=$1; shift
keep=0
root=""
for arg in "$@"; do
    case "$arg" in
        --keep) keep=1 ;;
        -*) usage ;;
        *) root=$arg ;;
    esac
done
[ "$(id -u)" = 0 ] || { echo "chroot-ci.sh makes a chroot: run it as root" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "debootstrap is not installed (apt-get install debootstrap)" >&2; exit 1; }
source_tree=$(cd "$(dirname "$0")/.." && pwd)
root=${root:-/var/tmp/zentova-chroot-$release-$$}
mirror=${MIRROR:-http://deb.debian.org/debian}
[ ! -e "$root" ] || { echo "$root exists already; give a new folder" >&2; exit 1; }

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[i]}" 2>/dev/null || true
    done
    if [ "$keep" = 0 ] && [ -d "$root" ]; then
        # only ever the folder this script made, and never while mounted
        if ! grep -q " $root/" /proc/mounts; then rm -rf --one-file-system "$root"; fi
    fi
}
trap cleanup EXIT
bind() { mkdir -p "$root$1"; mount "${@:2}" "$root$1"; mounted+=("$root$1"); }

start=$(date +%s)
echo "== $(date -u '+%F %T') UTC: debootstrap $release (minbase) from $mirror into $root"
debootstrap --variant=minbase "$release" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 \
    || { tail -n 20 "$root.debootstrap.log"; echo "debootstrap failed"; exit 1; }
rm -f "$root.debootstrap.log"
echo "deb $mirror $release main" >"$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"
bind /proc -t proc proc
bind /sys -t sysfs sysfs
bind /dev --bind /dev
bind /dev/pts --bind /dev/pts
bind /dev/shm -t tmpfs tmpfs
bind /tmp -t tmpfs tmpfs
before=$(chroot "$root" dpkg-query -W -f='${Status}\n' | grep -c "install ok installed")
echo "== $(date -u '+%F %T') UTC: $before packages in the fresh system; $(chroot "$root" sh -c '. /etc/os-release; echo "$PRETTY_NAME"')"

# the committed tree, as a clean clone would have it
if git -C "$source_tree" rev-parse --git-dir >/dev/null 2>&1; then
    git clone -q --no-hardlinks "$source_tree" "$root/root/zentova"
    echo "== cloned $(git -C "$root/root/zentova" log -1 --format='%h %s')"
else
    mkdir -p "$root/root/zentova"
    excludes=()
    for dir in "$source_tree"/build*/; do
        [ -d "$dir" ] && excludes+=("--exclude=./$(basename "$dir")")
    done
    tar -C "$source_tree" "${excludes[@]}" -c . | tar -x -C "$root/root/zentova"
fi

status=0
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${JOBS:+JOBS=$JOBS} /bin/bash /root/zentova/.ci/run || status=$?
after=$(chroot "$root" dpkg-query -W -f='${Status}\n' | grep -c "install ok installed")
end=$(date +%s)
echo "== $(date -u '+%F %T') UTC: .ci/run on $release ended with status $status after $(( (end - start) / 60 )) min $(( (end - start) % 60 )) s; packages: $before before, $after after"
exit "$status"
