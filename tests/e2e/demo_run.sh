#!/usr/bin/env bash
# tools/run.sh --demo without a display, with the programs already built: the demo service's accounts
# are enrolled through Linkwart and the add-account dialog, Briefwart's window is read over the
# accessibility bus and saved as a screenshot. Three runs: plain http; with --https, where Briefwart trusts
# the run's certificate and the third account is checked over TLS on the service's https port; and with
# --https --untrusted, where Briefwart does not trust it, the handshake fails and that account gets no row.
# Checked in each: the rows and the summary line the demo read agree with what the service answered, the
# requests carried the enrolled passwords, the screenshot is a picture of the window, and neither a
# process of the demo's process group nor a temporary file (the run's key and certificate among them)
# outlives it. Then a demo with --https ended by SIGINT to its script alone ends everything as well: once
# during the enrolment without a display, and once on a display of the test's own, where the dialogs are
# answered as a user would and Briefwart, which runs until its window closes, checks the https account over
# TLS before the SIGINT.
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
unset DISPLAY WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS QT_QPA_PLATFORM SSL_CERT_FILE
# make_work's session bus address, which leads nowhere, stays: the demo without a display starts a bus of
# its own, and the one on the display of this test finds no bus service there.
export BRIEFWART_BUILD_DIR=$build_dir BRIEFWART_NO_BUILD=1 BRIEFWART_DEMO_PORT=0

# Starts the demo with the options $@ in a session and process group of its own, as a terminal starts a
# command: with SIGINT at its default (a shell's background command would ignore it). Sets demo to its
# process id, which is the group's id.
start_demo()
{
    /usr/bin/python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' bash "$source_dir/tools/run.sh" --demo "$@" >"$work/out" 2>&1 &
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

# Runs the demo with the options $2... to its end and checks what it showed; $1 names the run for the
# checks of the window and the service's log.
demo_run()
{
    local name=$1 rc=0 shot=$work/demo.png size started
    shift
    started=$SECONDS
    rm -f "$shot"
    BRIEFWART_DEMO_SHOT=$shot start_demo "$@"
    await "! kill -0 $demo 2>/dev/null" 2400 || { kill -INT "$demo"; cat "$work/out"; fail "$name: the demo did not end in 240 s"; }
    wait "$demo" || rc=$?
    grep -q "the virtual display could not start" "$work/out" && skip "the virtual display could not start"
    [ "$rc" = 0 ] || { cat "$work/out"; fail "$name: the demo ended with $rc"; }
    check_all_gone
    echo "ok: $name: the demo ended with 0 after $((SECONDS - started)) s and left no process and no temporary file"

    # The window as the demo read it: rows "user<TAB>count", then the summary line.
    sed -n "/^Briefwart's window shows:\$/,\$ s/^  //p" "$work/out" >"$work/window"
    grep -q . "$work/window" || { cat "$work/out"; fail "$name: the demo printed no window contents"; }
    /usr/bin/python3 - "$name" "$work/window" "$work/out" <<'PY' || { cat "$work/out"; fail "$name: the window does not show what the service answered"; }
import re, sys
name = sys.argv[1]
lines = open(sys.argv[2], encoding='utf-8').read().splitlines()
log = open(sys.argv[3], encoding='utf-8').read()
rows = [tuple(line.split('\t')) for line in lines if '\t' in line]
summary = lines[-1]
passwords = {'anna.muster': 'Sommer2026', 'info@mueller-bau': 'Fenster7', 'carla.berg': 'Herbst2026'}
# Per run: the accounts that must have rows, in their order, and whether the https account's server is
# trusted (None: the run has no https account).
runs = {
    'http': (['anna.muster', 'info@mueller-bau'], None),
    'https': (['anna.muster', 'info@mueller-bau', 'carla.berg'], True),
    'untrusted': (['anna.muster', 'info@mueller-bau'], False),
}
users, trusted = runs[name]
ok = True
def check(condition, message):
    global ok
    print(f'{"ok" if condition else "FAIL"}: {name}: {message}')
    ok = ok and condition
started = re.search(r'^\S+ settings page http://127\.0\.0\.1:(\d+)/, .*?(?:; https on port (\d+),|;)', log, re.M)
check(started is not None, 'the service logged its start')
if not started:
    sys.exit(1)
https_port = started.group(2)
check((https_port is not None) == (trusted is not None), f'an https port only with --https: {https_port}')
check([user for user, _ in rows] == users, f'the rows are the accounts {users} in their order: {rows}')
# Every check request answered, as (user, password, count, TLS version or None, port or None).
answers = re.findall(r'^\S+ GET (?:/\d{1,3})?/notify\.php\?action=notify2&user=([^&\s]*)&pass=(\S*) '
                     r'-> 200 status (\d+)(?: \((TLSv[0-9.]+), port (\d+)\))?$', log, re.M)
for user, count in rows:
    # The answers the service gave this account with the enrolled password, over TLS on the https port for
    # the https account and without TLS for the others.
    secure = user == 'carla.berg'
    answered = [c for u, p, c, tls, port in answers
                if u == user and p == passwords[user] and (port == https_port if secure else not tls)]
    check(count in answered, f'{user} shows {count}, one of the counts the service sent it: {answered}')
over_tls = [a for a in answers if a[3]]
handshakes = re.findall(r'^\S+ TLS handshake on port (\d+) failed: (.*)$', log, re.M)
if trusted:
    check(bool(over_tls) and not handshakes, f'requests over TLS: {over_tls}; failed handshakes: {handshakes}')
if trusted is False:
    # Nothing was sent over a session with a server it does not trust: the handshake ended with an alert.
    check(not over_tls, f'no request arrived over TLS: {over_tls}')
    check(bool(handshakes) and all(port == https_port for port, _ in handshakes),
          f'a handshake failed on the https port {https_port}: {handshakes}')
    check(summary == 'Bitte warten...', f'a round that failed at the https account writes no summary: "{summary}"')
else:
    total = sum(int(count) for _, count in rows)
    check(total > 0 and summary == f'Sie haben {total} neue E-Mails.', f'the summary line "{summary}" adds up the rows')
sys.exit(0 if ok else 1)
PY

    grep -qx "Screenshot of Briefwart's window: $shot" "$work/out" || fail "$name: the demo did not name its screenshot"
    size=$(/usr/bin/python3 -c '
import struct, sys
head = open(sys.argv[1], "rb").read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
print("%dx%d" % struct.unpack(">II", head[16:24]))' "$shot") || fail "$name: the screenshot is no PNG"
    # The client area is 703x546; the window manager's frame adds a little around it.
    [[ $size =~ ^(7[0-4][0-9])x(5[4-9][0-9]|6[0-2][0-9])$ ]] || fail "$name: the screenshot is $size, not the framed window"
    echo "ok: $name: the screenshot shows the framed window ($size)"
}

# The runs: a name, then the demo's options.
runs=("http" "https --https" "untrusted --https --untrusted")
for run in "${runs[@]}"; do
    # shellcheck disable=SC2086 # the name and the options are words
    demo_run $run
done

# Sends SIGINT to the demo's script alone, as Ctrl+C in its terminal would reach it while the demo runs
# ($1 says when): the script ends every process itself, and the service deletes the run's key and
# certificate.
interrupt_demo()
{
    local rc=0
    kill -INT "$demo"
    await "! kill -0 $demo 2>/dev/null" 300 || { kill -KILL -- "-$demo"; fail "the demo did not end on SIGINT $1"; }
    wait "$demo" || rc=$?
    [ "$rc" = 130 ] || { cat "$work/out"; fail "the demo ended with $rc after SIGINT $1, not 130"; }
    check_all_gone
    echo "ok: SIGINT $1 ended the demo with 130 and left no process and no temporary file"
}

# Without a display: SIGINT once the demo's virtual display is up and an enrolment is under way.
start_demo --https
await "grep -q '^demo: .* opening the enrolment link' '$work/out'" 600 ||
    { kill -KILL -- "-$demo"; cat "$work/out"; fail "the demo did not come to the enrolment"; }
interrupt_demo "during the enrolment"

# With a display, the test's own virtual display, where the demo leaves the dialogs to the user: they are
# answered with Enter as a user would, then Briefwart runs until its window is closed. Its check of the
# https account must arrive over TLS on the https port: the demo's Briefwart trusts the run's certificate
# there too. Then SIGINT while Briefwart runs.
# The script on that display takes this script's functions along (xvfb-run, a plain sh script, would
# drop exported ones).
export source_dir work
{
    echo 'set -u'
    # shellcheck disable=SC2016 # expanded on the display
    echo 'source "$E2E_LIB"'
    declare -f start_demo group_members check_all_gone interrupt_demo
    cat <<'INNER'
on_display
# The demo's temporary files go where check_all_gone looks, apart from this display's.
export TMPDIR=$work/tmp
icewm >/dev/null 2>&1 &
await 'id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o "0x[0-9a-f]*$") &&
    xwininfo -id "$id" >/dev/null 2>&1' 150 || fail "the window manager did not start"
start_demo --https
# The active window when it is captioned "Account hinzufügen" and is not window $1.
active_dialog()
{
    local w
    w=$(xdotool getactivewindow 2>/dev/null) && [ "$w" != "$1" ] &&
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "Account hinzufügen" ] && echo "$w"
}
box=none
for account in 1 2 3; do
    await 'dialog=$(active_dialog "$box")' 300 || { cat "$work/out"; fail "no add-account dialog for account $account"; }
    xdotool key --clearmodifiers Return
    await 'box=$(active_dialog "$dialog")' 150 || { cat "$work/out"; fail "no success message for account $account"; }
    xdotool key --clearmodifiers Return
done
await "grep -q '^demo: .* Briefwart runs until its window is closed' '$work/out'" 300 ||
    { cat "$work/out"; fail "the demo did not start Briefwart after the enrolment"; }
https_port=$(sed -n 's/^[^ ]* settings page .*; https on port \([0-9]*\),.*/\1/p' "$work/out")
[ -n "$https_port" ] || { cat "$work/out"; fail "the service named no https port"; }
await "grep -Eq ' GET /([0-9]+/)?notify\.php\?action=notify2&user=carla\.berg&pass=Herbst2026 -> 200 status [0-9]+ \(TLSv1\.[23], port $https_port\)$' '$work/out'" 300 ||
    { cat "$work/out"; fail "no check of the https account over TLS on port $https_port"; }
echo "ok: with a display, the https account was checked over TLS on the https port $https_port"
interrupt_demo "while Briefwart runs on a display"
INNER
} >"$work/display_run.sh"
mkdir -p "$work/display-tmp"
TMPDIR=$work/display-tmp run_on_display "$work/display_run.sh"
