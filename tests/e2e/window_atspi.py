"""Reads Briefwart's windows over the accessibility bus, as a screen reader does.

    window_atspi.py dialog   the add-account dialog of "carla.berg" at https://mail.example/notify.php
    window_atspi.py window   the main window

Talks plain D-Bus through Gio (python3-gi). Exits 1 after printing what failed.
"""
import sys
import time

from gi.repository import Gio, GLib

ROOT = '/org/a11y/atspi/accessible/root'
ACCESSIBLE = 'org.a11y.atspi.Accessible'
# Bits of the AT-SPI state set.
EDITABLE, FOCUSABLE, SHOWING, READ_ONLY = 7, 11, 25, 43

failures = []


def check(condition, message):
    print(('ok:' if condition else 'FAIL:'), message)
    if not condition:
        failures.append(message)


def a11y_bus():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    for _ in range(100):
        try:
            reply = session.call_sync('org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus', 'GetAddress', None,
                                      GLib.VariantType('(s)'), 0, 2000, None)
            flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                     | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
            return Gio.DBusConnection.new_for_address_sync(reply.unpack()[0], flags, None, None)
        except GLib.Error:
            time.sleep(0.1)
    sys.exit('FAIL: no accessibility bus')


class Node:
    def __init__(self, bus, name, path):
        self.bus, self.name, self.path = bus, name, path

    def call(self, interface, method, args=None, reply=None):
        return self.bus.call_sync(self.name, self.path, interface, method, args,
                                  GLib.VariantType(reply) if reply else None, 0, 5000, None).unpack()

    @property
    def label(self):
        return self.call('org.freedesktop.DBus.Properties', 'Get', GLib.Variant('(ss)', (ACCESSIBLE, 'Name')),
                         '(v)')[0]

    @property
    def role(self):
        return self.call(ACCESSIBLE, 'GetRoleName', None, '(s)')[0]

    @property
    def children(self):
        return [Node(self.bus, n, p) for n, p in self.call(ACCESSIBLE, 'GetChildren', None, '(a(so))')[0]]

    def has(self, state):
        low, high = self.call(ACCESSIBLE, 'GetState', None, '(au)')[0]
        return bool((low | high << 32) >> state & 1)

    @property
    def interfaces(self):
        return self.call(ACCESSIBLE, 'GetInterfaces', None, '(as)')[0]

    @property
    def text(self):
        return self.call('org.a11y.atspi.Text', 'GetText', GLib.Variant('(ii)', (0, -1)), '(s)')[0]


def application(bus, title):
    """The root of the application whose name is title, once it shows a window."""
    for _ in range(150):
        names = bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                              'ListNames', None, GLib.VariantType('(as)'), 0, 2000, None).unpack()[0]
        for name in names:
            if not name.startswith(':'):
                continue
            try:
                root = Node(bus, name, ROOT)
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
    {'dialog': dialog, 'window': window}[sys.argv[1]](a11y_bus())
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
