"""Reads Briefwart's welcome page over the accessibility bus, as a screen reader does: the rows of the
new-mail list and the summary line under it.

    demo_window.py [--timeout SECONDS] [--until report|round]

Waits until the summary line reports a completed round with new mail ("Sie haben N neue E-Mails." with N
above 0), or with --until round until the list shows the rows of a round, complete or not (a round that
fails at an account shows the rows before it and writes no summary line), at most --timeout seconds
(default 60). Then prints one line per row, the user name and the count separated by a tab, and the
summary line last. Exits 1 when that did not come in time, printing what the window showed last. Needs the session bus that holds the accessibility bus, and a Briefwart
started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Talks plain D-Bus through Gio (python3-gi).
"""
import argparse
import re
import sys
import time
from pathlib import Path

from gi.repository import GLib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
from atspi import a11y_bus, roots  # noqa: E402

CALL_TIMEOUT_MS = 2000
SUMMARY = re.compile(r'^(Bitte warten\.\.\.|Sie haben (-?[0-9]+) neue E-Mails\.)$')


def welcome_page(bus):
    """The node that holds the list "Neue Mails" in the application "Briefwart", or None."""
    for root in roots(bus, CALL_TIMEOUT_MS):
        try:
            if root.label != 'Briefwart':
                continue
            pending = root.children
            while pending:
                node = pending.pop(0)
                children = node.children
                if any(c.role == 'tree' and c.label == 'Neue Mails' for c in children):
                    return node
                pending += children
        except GLib.Error:
            pass  # not an accessible application, or one that went away
    return None


def read_page(page):
    """(rows, summary): the list's rows as (user name, count) and the summary line's text."""
    children = page.children
    summary = next((c.label for c in children if c.role == 'label' and SUMMARY.match(c.label)), None)
    tree = next(c for c in children if c.role == 'tree' and c.label == 'Neue Mails')
    cells = [c.label for c in tree.children if c.role != 'column header']
    return list(zip(cells[0::2], cells[1::2])), summary


def reports_new_mail(rows, summary):
    match = SUMMARY.match(summary or '')
    return bool(match and match.group(2) and int(match.group(2)) > 0)


def shows_round(rows, summary):
    # The list is filled only when a round ends, with all its rows at once.
    return bool(rows)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--timeout', type=float, default=60)
    parser.add_argument('--until', choices=['report', 'round'], default='report')
    args = parser.parse_args()
    done = reports_new_mail if args.until == 'report' else shows_round
    deadline = time.monotonic() + args.timeout
    bus = a11y_bus(args.timeout, pause=0.2, failure='no accessibility bus')
    rows, summary = [], None
    while time.monotonic() < deadline:
        try:
            page = welcome_page(bus)
            if page:
                rows, summary = read_page(page)
                if done(rows, summary):
                    break
        except GLib.Error:
            pass  # the window changed while it was read: read it again
        time.sleep(0.2)
    for user, count in rows:
        print(f'{user}\t{count}')
    print(summary or '(no summary line)')
    return 0 if done(rows, summary) else 1


if __name__ == '__main__':
    sys.exit(main())
