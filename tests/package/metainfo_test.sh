#!/bin/sh
# The metainfo, validated pedantically by appstreamcli: every hint of any
# level fails, except two, each for a stated reason:
#  url-homepage-missing   the project has no homepage yet; it is a warning
#                         from AppStream 1.0 on, turned into a note here
#  unknown-tag developer  AppStream before 1.0 (Debian 12) does not know
#                         the <developer> element that 1.0 asks for
# appstreamcli's whole output is shown. With --tree, the folder is the root
# of an installed tree (an unpacked package), which appstreamcli checks with
# its desktop entry and icons.
set -u
action=validate
if [ "$1" = --tree ]; then action=validate-tree; shift; fi
file=$1
version=$(appstreamcli --version | sed -n 's/^AppStream version: *//p')
case "$version" in
    0.*) override="" ;;   # that release has no such check
    *)   override=--override=url-homepage-missing=info ;;
esac
out=$(appstreamcli $action --no-net --pedantic $override "$file" 2>&1)
status=$?
echo "appstreamcli $action --pedantic (AppStream $version), status $status:"
printf '%s\n' "$out"
hints=$(printf '%s\n' "$out" | grep -E '^ *[EWIP]: ' \
    | grep -v -E '^ *I: [^ ]+ url-homepage-missing$' || true)
case "$version" in
    0.*) hints=$(printf '%s\n' "$hints" | grep -v -E '^ *I: [^ ]+ unknown-tag developer$' || true) ;;
esac
[ "$status" = 0 ] && [ -z "$hints" ] && exit 0
echo "FAIL: hints other than the two expected:"
printf '%s\n' "$hints"
exit 1
