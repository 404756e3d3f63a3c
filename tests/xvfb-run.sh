#!/bin/sh
# Runs a program on a virtual X server of its own (xvfb-run -a). The search for a free display
# number starts at a random place, so that tests started side by side rarely meet on one; the
# server does not reset when its last client goes (a reset refuses the next test's connection).
start=$(( 200 + $(od -An -N2 -tu2 /dev/urandom) % 3000 ))
exec xvfb-run -a -n "$start" -s "-screen 0 1280x1024x24 -noreset" "$@"
