#!/bin/sh
# The manual page renders with no warning from man or from groff.
set -u
page=$1
out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
status=$?
warnings=$(groff -man -ww -z "$page" 2>&1)
[ "$status" = 0 ] && [ -z "$out" ] && [ -z "$warnings" ] && exit 0
echo "man status $status"
printf '%s\n' "$out" "$warnings"
exit 1
