#!/bin/sh
# Runs a command on the current X display, or on a private 640x480x24 Xvfb
# server when there is none.
if [ -n "$DISPLAY" ]; then
    exec "$@"
fi
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$fifo"
rm -f "$fifo"
DISPLAY=":$number" "$@"
status=$?
kill "$xvfb"
exit $status
