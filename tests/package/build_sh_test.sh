#!/bin/sh
# sh build.sh with an unknown word, or with one word too many, names that
# word on the first line, then prints the usage, with status 2, before it
# installs or builds anything.
set -u
script=$1
fail=0
for args in frobnicate 'run extra'; do
    word=${args##* }
    out=$(sh "$script" $args 2>&1 >/dev/null)
    status=$?
    first=$(printf '%s\n' "$out" | sed -n 1p)
    second=$(printf '%s\n' "$out" | sed -n 2p)
    case "$first" in *"'$word'"*) named=1 ;; *) named=0 ;; esac
    case "$second" in usage:*) usage=1 ;; *) usage=0 ;; esac
    if [ "$status" != 2 ] || [ "$named" != 1 ] || [ "$usage" != 1 ]; then
        echo "FAIL: sh build.sh $args: status $status, said:"
        printf '%s\n' "$out"
        fail=1
    fi
done
[ "$fail" = 0 ] && echo "sh build.sh names the unknown word before its usage"
exit "$fail"
