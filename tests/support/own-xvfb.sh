#!/bin/sh
# Runs a command on an X server of its own: tests that read back screen
# pixels, click through XTEST or count windows must not see the windows of
# other tests running at the same time. Xvfb picks a free display number
# itself (-displayfd), so parallel runs never race for one; it stays up until
# the command ends (-noreset: no reset when its last client leaves, which
# would drop a client connecting meanwhile). Listing the tests
# needs no display; without Xvfb the command runs on the current display.
case " $* " in
    *" --gtest_list_tests "*) exec "$@" ;;
esac
command -v Xvfb >/dev/null 2>&1 || exec "$@"
dir=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
i=0
while [ ! -s "$dir/display" ] && [ $i -lt 200 ]; do
    sleep 0.05
    i=$((i + 1))
done
if [ ! -s "$dir/display" ]; then
    echo "own-xvfb: Xvfb did not start" >&2
    cat "$dir/log" >&2
    kill $server 2>/dev/null
    rm -rf "$dir"
    exit 1
fi
DISPLAY=":$(head -n 1 "$dir/display")"
export DISPLAY
"$@"
status=$?
kill $server 2>/dev/null
wait $server 2>/dev/null
rm -rf "$dir"
exit $status
