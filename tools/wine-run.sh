#!/usr/bin/env bash
# Runs a Windows test program under wine (the command given, wine first) for ctest. Under wine a process
# now and then fails to start: it ends at once with an error and has written nothing, where every test
# program writes a line before anything else. Only such a run is made again, at most twice; a program
# that ran and failed fails as it is.
# A Qt Test program writes its report to the debugger, not to standard output, when no console is
# attached, as under ctest: such a program is given a report file (BRIEFWART_TEST_REPORT, passed to it
# with -o FILE,txt by its test), which counts as written output and is shown after the run.
#   tools/wine-run.sh WINE PROGRAM [ARGUMENT...]
set -u
output=$(mktemp)
report=${BRIEFWART_TEST_REPORT:-}
trap 'rm -f "$output"' EXIT
for attempt in 1 2 3; do
    rc=0
    [ -z "$report" ] || rm -f "$report"
    "$@" >"$output" 2>&1 || rc=$?
    if [ "$rc" -eq 0 ] || [ -s "$output" ] || { [ -n "$report" ] && [ -s "$report" ]; }; then
        break
    fi
    echo "wine-run: $2 ended with $rc before writing anything (attempt $attempt)" >&2
done
cat "$output"
[ -z "$report" ] || [ ! -f "$report" ] || cat "$report"
exit "$rc"
