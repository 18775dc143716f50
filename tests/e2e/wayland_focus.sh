#!/usr/bin/env bash
# The desktop notification's action on Wayland, under sway's headless backend with a private session bus and
# the stand-in notification server: the window's own test ($1) brings an open window that another window
# covers to the front by the action of a notification without an activation token, and hands a token on to
# the compositor where the server gives one. The protocol log (WAYLAND_DEBUG) shows what the program asked.
# Exit code 77 (skipped) only where sway, the bus daemon or Python's GLib bindings are missing.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
make_work
trap 'kill $(jobs -p) 2>/dev/null || true; wait; rm -rf "$work"' EXIT
start_session_bus
start_sway
start_standin notifications

BRIEFWART_NOTIFICATIONS_LOG=$work/notifications.log WAYLAND_DEBUG=client "$1" >"$work/test.log" \
    2>"$work/protocol.log" || { cat "$work/test.log"; fail "the window's test on sway failed"; }
grep -E '^(PASS|FAIL|Totals)' "$work/test.log"
echo "ok: the action of a notification without a token brings the covered window to the front"
grep -q 'xdg_activation_v1@[0-9]*\.activate("stand-in-token-[0-9]*", wl_surface@' "$work/protocol.log" \
    || fail "the server's token did not reach the compositor: $(grep -c xdg_activation "$work/protocol.log") activation lines"
echo "ok: the server's token goes to the compositor with the activation request"
