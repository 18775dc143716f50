#!/usr/bin/env bash
# Runs a Windows test program under wine (the command given, wine first) for ctest. Under wine a process
# now and then fails to start: it ends at once with an error and has written nothing, where every test
# program writes a line before anything else. Only such a run is made again, at most twice; a program
# that ran and failed fails as it is.
#   tools/wine-run.sh WINE PROGRAM [ARGUMENT...]
set -u
output=$(mktemp)
trap 'rm -f "$output"' EXIT
for attempt in 1 2 3; do
    rc=0
    "$@" >"$output" 2>&1 || rc=$?
    if [ "$rc" -eq 0 ] || [ -s "$output" ]; then
        break
    fi
    echo "wine-run: $2 ended with $rc before writing anything (attempt $attempt)" >&2
done
cat "$output"
exit "$rc"
