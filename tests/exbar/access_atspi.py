"""Reads the sample pane over the accessibility bus and presses its parts, as a screen reader does.

Argument: the file where the demo program writes "click <id>" lines. Talks plain D-Bus through Gio, so
nothing beyond python3-gi is needed.
"""
import sys
import time
from pathlib import Path

from gi.repository import GLib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'tools'))
from atspi import a11y_bus, check, failures, roots  # noqa: E402

# The pane exbar_sample::Fill builds: per group its caption and the children after the header.
EXPECTED = [
    ('Willkommen', [('push button', 'Willkommen'), ('push button', 'Verstecken')]),
    ('Accounts', [('push button', 'Anzeigen'), ('push button', 'Hinzufügen')]),
    ('Optionen', [('push button', 'Einstellungen'), ('push button', 'Zeitsynchronisierung'),
                  ('push button', 'Info')]),
    ('Hilfe', [('label', 'Willkommen'),
               ('label', 'Herzlich Willkommen im Briefwart. Hier können Sie Ihre Accounts '
                         'konfigurieren und andere Einstellungen vornehmen.')]),
]


def find_pane(bus):
    # The demo's application object is the one whose child is named like the pane.
    for _ in range(100):
        for root in roots(bus):
            try:
                for child in root.children:
                    if child.label == 'Aufgabenbereich':
                        return child
            except GLib.Error:
                pass
        time.sleep(0.1)
    sys.exit('FAIL: no application shows a pane named "Aufgabenbereich"')


def inside(inner, outer):
    return (outer[0] <= inner[0] and outer[1] <= inner[1] and inner[0] + inner[2] <= outer[0] + outer[2]
            and inner[1] + inner[3] <= outer[1] + outer[3])


def wait_for_line(path, line):
    for _ in range(50):
        with open(path, encoding='utf-8') as f:
            if line in f.read().splitlines():
                return True
        time.sleep(0.1)
    return False


def main():
    clicks = sys.argv[1]
    pane = find_pane(a11y_bus(5))
    groups = pane.children
    check([g.label for g in groups] == [caption for caption, _ in EXPECTED], 'the pane holds the four groups')
    previous_bottom = -1
    for group, (caption, items) in zip(groups, EXPECTED):
        children = group.children
        header = children[0]
        check(header.role == 'push button' and header.label == caption and header.actions() == ['Press'],
              f'"{caption}" has a header button to press')
        check([(c.role, c.label) for c in children[1:]] == items, f'"{caption}" shows its items and lines')
        box = group.extents
        check(box[1] > previous_bottom and all(inside(c.extents, box) for c in children),
              f'"{caption}" stands below the group before it and holds its parts on screen')
        previous_bottom = box[1] + box[3]

    options = groups[2].children
    check(options[2].press(), 'pressing "Zeitsynchronisierung" is accepted')
    check(wait_for_line(clicks, 'click 4'), 'the press clicked item 4')

    accounts = groups[1]
    accounts.children[0].press()
    check(len(accounts.children) == 1, 'pressing the "Accounts" header closes the group to its header')
    accounts.children[0].press()
    check([c.label for c in accounts.children] == ['Accounts', 'Anzeigen', 'Hinzufügen'],
          'pressing it again opens it')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
