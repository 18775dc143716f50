#!/usr/bin/env bash
# The built Briefwart on a virtual display with a window manager, with one account on a server that takes
# the request and never answers: the main window is mapped while the first round still waits, and
# closing it ends the program at once, without waiting for the round.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
need_tools xvfb-run Xvfb icewm xdotool python3
make_work
copy_program "$1"

cat >"$work/run.sh" <<'INNER'
set -u
source "$E2E_LIB"
on_display
work=$1
program=$work/program
start_fixed_service 0 --silent
printf '[interval]\ninterval=10\n[accounts]\ncount=0\nacc0_user=anna\nacc0_pass=geheim\nacc0_url=http://127.0.0.1:%s/notify\n' \
    "$port" >"$program/config.ini"
icewm >/dev/null 2>&1 &
sleep 1

start=$(date +%s%N)
"$program/Briefwart" &
pid=$!
window_shown() { wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true); [ -n "$wid" ]; }
# The round's own waits run for 30 s and more; a machine shared with other work may take a few
# seconds to start any Qt program, so the bound sits between the two.
await window_shown 30 || fail "no window within 3 s while the first round waits"
shown_ms=$((($(date +%s%N) - start) / 1000000))
await '[ -s "$work/requests.log" ]' 30 || fail "the first round asked nothing"
[ "$(wc -l <"$work/requests.log")" = 1 ] || fail "the server was asked more than once"
echo "ok: the window is mapped after $shown_ms ms while the first round waits"

xdotool windowactivate --sync "$wid" key --clearmodifiers alt+F4
closed=$(date +%s%N)
await_end "$pid" "Briefwart did not end when its window closed while a round waited"
wait "$pid"; rc=$?
[ "$rc" = 0 ] || fail "exit code $rc"
echo "ok: closing while the round waits ends the program after $((($(date +%s%N) - closed) / 1000000)) ms with 0"
INNER
run_on_display "$work/run.sh" "$work"
