#!/bin/sh
# Runs a command on an X server of its own that stays up until the command
# ends: tools/with-xvfb.sh [--screen WIDTHxHEIGHTxDEPTH] COMMAND [ARGUMENTS...]
#
# xvfb-run with -noreset. Without it Xvfb resets each time its last client
# leaves, and a test that connects meanwhile is dropped: its XOpenDisplay
# fails (the test then takes the path without a display), or Xlib writes on
# the closed connection and SIGPIPE ends the process. Several test processes
# opening and closing displays on one server meet that often enough to fail
# a run now and then. Without xvfb-run the command runs as it is, on the
# current display if any.
screen="1280x1024x24"
if [ "${1:-}" = "--screen" ]; then
    screen="$2"
    shift 2
fi
if command -v xvfb-run >/dev/null 2>&1; then
    exec xvfb-run -a -s "-screen 0 $screen -noreset" "$@"
fi
exec "$@"
