"""Reads Briefwart's windows over the accessibility bus, as a screen reader does.

    window_atspi.py dialog   the add-account dialog of "carla.berg" at https://mail.example/notify.php
    window_atspi.py window   the main window

Talks plain D-Bus through Gio (python3-gi). Exits 1 after printing what failed.
"""
import sys
import time
from pathlib import Path

from gi.repository import GLib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'tools'))
from atspi import EDITABLE, FOCUSABLE, READ_ONLY, SHOWING, a11y_bus, check, failures, roots  # noqa: E402


def application(bus, title):
    """The root of the application whose name is title, once it shows a window."""
    for _ in range(150):
        for root in roots(bus):
            try:
                if root.label == title and any(w.has(SHOWING) for w in root.children):
                    return root
            except GLib.Error:
                pass
        time.sleep(0.1)
    sys.exit(f'FAIL: no application "{title}" with a window')


def find(node, role, label):
    for child in node.children:
        if child.role == role and child.label == label:
            return child
        found = find(child, role, label)
        if found:
            return found
    return None


def read_only_edit(edit, what, expected):
    check(edit is not None, f'{what}: an edit named after its label')
    if edit is None:
        return
    check(edit.has(READ_ONLY) and not edit.has(EDITABLE), f'{what}: read only and not editable')
    check('org.a11y.atspi.Text' in edit.interfaces and 'org.a11y.atspi.EditableText' not in edit.interfaces,
          f'{what}: a text to read, with no editable text interface')
    check(edit.text == expected, f'{what}: reads "{expected}"')


def dialog(bus):
    root = application(bus, 'VelkoBriefwart')
    read_only_edit(find(root, 'text', 'Benutzername'), 'user name', 'carla.berg')
    read_only_edit(find(root, 'text', 'URL'), 'address', 'https://mail.example/notify.php')


def window(bus):
    root = application(bus, 'Briefwart')
    welcome = find(root, 'filler', 'Willkommen')
    check(welcome is not None and all(c.label for c in welcome.children if c.role == 'label'),
          'the welcome page holds no unnamed text (its separator only draws a line)')
    for page_name in ('Einstellungen', 'Zeitsynchronisierung'):
        page = find(root, 'filler', page_name)
        children = [(c.role, c.label) for c in page.children] if page else []
        options = [label for role, label in children if role in ('check box', 'radio button')]
        texts = [label for role, label in children if role == 'label']
        check(options and not set(options) & set(texts), f'"{page_name}": each option read once, by its box')
    read_only_edit(find(root, 'text', 'Eigener Sound:'), 'own sound', '/home/anna/Musik/Gong.mp3')
    pane = find(root, 'panel', 'Aufgabenbereich')
    check(pane is not None and not pane.has(FOCUSABLE), 'the task pane takes no focus')
    check(pane is not None and find(pane, 'push button', 'Einstellungen') is not None,
          'the task pane still offers its items')


def main():
    {'dialog': dialog, 'window': window}[sys.argv[1]](a11y_bus(10))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
