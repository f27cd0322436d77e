#!/bin/sh
# --quit against a copy that has just been started and against one that has run a while: the
# answer is 3 ("has ended") only once the copy's process is gone, and a copy still starting is
# found and ended too.
# Usage: quit_test.sh PROGRAM
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/kestaro-zelvan"
# Nothing listens here: the copy's polls fail at once.
printf '[Connection]\nServerHost=127.0.0.1\nServerPort=9\n' >"$work/kestaro-zelvan.ini"
export QT_QPA_PLATFORM=offscreen
# Gone, or ended and waiting only for this shell to collect it.
gone() {
    state=$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)
    [ -z "$state" ] || [ "$state" = Z ]
}
for delay in 0.05 0.1 0.1 0.3 1; do
    "$work/kestaro-zelvan" 2>/dev/null &
    copy=$!
    sleep "$delay"
    "$work/kestaro-zelvan" --quit
    code=$?
    gone "$copy" && ended=yes || ended=no
    kill "$copy" 2>/dev/null
    wait "$copy"
    if [ "$code" -ne 3 ] || [ "$ended" = no ]; then
        echo "FAILED: --quit $delay s after the start answered $code, the copy gone: $ended"
        exit 1
    fi
done
echo "passed"
