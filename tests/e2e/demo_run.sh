#!/usr/bin/env bash
# tools/run.sh --demo without a display, with the programs already built: the demo service's accounts
# are enrolled through Linkwart and the add-account dialog, Briefwart's window is read over the
# accessibility bus and saved as a screenshot. Checked here: the rows and the summary line the demo read
# agree with what the service answered, the requests carried the enrolled passwords, the screenshot is a
# picture of the window, and neither a process of the demo's process group nor a temporary file outlives
# it. Then a demo ended by SIGINT to its script alone, mid-run, ends everything as well.
#
#   demo_run.sh <source folder> <build folder>
#
# Exit 77 (skipped) only when a tool the run needs is missing or the virtual display cannot start.
set -euo pipefail
source_dir=$1
build_dir=$2
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
need_tools xvfb-run Xvfb xauth icewm xdotool xprop xwininfo import dbus-run-session
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed"
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || skip "python3-gi is not installed"
make_work
# Every temporary folder of the demo, the service and xvfb-run lands here and must be gone afterwards.
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS QT_QPA_PLATFORM SSL_CERT_FILE
export BRIEFWART_BUILD_DIR=$build_dir BRIEFWART_NO_BUILD=1 BRIEFWART_DEMO_PORT=0

# Starts the demo in a session and process group of its own, as a terminal starts a command: with
# SIGINT at its default (a shell's background command would ignore it). Sets demo to its process id,
# which is the group's id.
start_demo()
{
    /usr/bin/python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' bash "$source_dir/tools/run.sh" --demo >"$work/out" 2>&1 &
    demo=$!
}
# The processes of group $1 that have not ended (zombies have).
group_members()
{
    local f line fields
    for f in /proc/[0-9]*/stat; do
        { read -r line <"$f"; } 2>/dev/null || continue
        read -ra fields <<<"${line##*) }"
        [ "${fields[2]}" = "$1" ] && [ "${fields[0]}" != Z ] && echo "${line%% *} ${line#* }"
    done
    return 0
}
# Fails unless the demo's group and its temporary files are gone.
check_all_gone()
{
    local left
    left=$(group_members "$demo")
    [ -z "$left" ] || { kill -KILL -- "-$demo" 2>/dev/null; fail "left running after the demo: $left"; }
    left=$(ls -A "$TMPDIR")
    [ -z "$left" ] || fail "left in the temporary folder: $left"
}

BRIEFWART_DEMO_SHOT=$work/demo.png start_demo
await "! kill -0 $demo 2>/dev/null" 2400 || { kill -INT "$demo"; cat "$work/out"; fail "the demo did not end in 240 s"; }
rc=0
wait "$demo" || rc=$?
grep -q "the virtual display could not start" "$work/out" && skip "the virtual display could not start"
[ "$rc" = 0 ] || { cat "$work/out"; fail "the demo ended with $rc"; }
check_all_gone
echo "ok: the demo ended with 0 and left no process and no temporary file"

# The window as the demo read it: rows "user<TAB>count", then the summary line.
sed -n "/^Briefwart's window shows:\$/,\$ s/^  //p" "$work/out" >"$work/window"
grep -q . "$work/window" || { cat "$work/out"; fail "the demo printed no window contents"; }
/usr/bin/python3 - "$work/window" "$work/out" <<'PY' || { cat "$work/out"; fail "the window does not show what the service answered"; }
import re, sys
lines = open(sys.argv[1], encoding='utf-8').read().splitlines()
log = open(sys.argv[2], encoding='utf-8').read()
rows = [tuple(line.split('\t')) for line in lines if '\t' in line]
summary = lines[-1]
passwords = {'anna.muster': 'Sommer2026', 'info@mueller-bau': 'Fenster7'}
ok = True
def check(condition, message):
    global ok
    print(('ok: ' if condition else 'FAIL: ') + message)
    ok = ok and condition
check([user for user, _ in rows] == list(passwords), f'the rows are the two demo accounts in their order: {rows}')
for user, count in rows:
    # Every answer the service gave this account with the enrolled password.
    answered = re.findall(r' GET /notify\.php\?action=notify2&user=%s&pass=%s -> 200 status (\d+)$'
                          % (re.escape(user), re.escape(passwords.get(user, ''))), log, re.M)
    check(count in answered, f'{user} shows {count}, one of the counts the service sent it: {answered}')
total = sum(int(count) for _, count in rows)
check(total > 0 and summary == f'Sie haben {total} neue E-Mails.', f'the summary line "{summary}" adds up the rows')
sys.exit(0 if ok else 1)
PY

shot=$work/demo.png
grep -qx "Screenshot of Briefwart's window: $shot" "$work/out" || fail "the demo did not name its screenshot"
size=$(/usr/bin/python3 -c '
import struct, sys
head = open(sys.argv[1], "rb").read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
print("%dx%d" % struct.unpack(">II", head[16:24]))' "$shot") || fail "the screenshot is no PNG"
# The client area is 703x546; the window manager's frame adds a little around it.
[[ $size =~ ^(7[0-4][0-9])x(5[4-9][0-9]|6[0-2][0-9])$ ]] || fail "the screenshot is $size, not the framed window"
echo "ok: the screenshot shows the framed window ($size)"

# SIGINT to the demo's script alone, while the demo runs (after the service has answered a request):
# the script ends every process itself.
start_demo
await "grep -q ' GET / -> 200' '$work/out'" 600 || { kill -KILL -- "-$demo"; cat "$work/out"; fail "the second demo did not start"; }
sleep 2
kill -INT "$demo"
await "! kill -0 $demo 2>/dev/null" 300 || { kill -KILL -- "-$demo"; fail "the demo did not end on SIGINT"; }
rc=0
wait "$demo" || rc=$?
[ "$rc" = 130 ] || { cat "$work/out"; fail "the demo ended with $rc after SIGINT, not 130"; }
check_all_gone
echo "ok: SIGINT ended the demo with 130 and left no process and no temporary file"
