"""Reads the sample pane over the accessibility bus and presses its parts, as a screen reader does.

Argument: the file where the demo program writes "click <id>" lines. Talks plain D-Bus through Gio, so
nothing beyond python3-gi is needed.
"""
import sys
import time

from gi.repository import Gio, GLib

ROOT = '/org/a11y/atspi/accessible/root'
ACCESSIBLE = 'org.a11y.atspi.Accessible'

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

failures = []


def check(condition, message):
    if condition:
        print('ok:', message)
    else:
        print('FAIL:', message)
        failures.append(message)


def a11y_bus():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    for _ in range(50):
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
        result = self.bus.call_sync(self.name, self.path, interface, method, args,
                                    GLib.VariantType(reply) if reply else None, 0, 5000, None)
        return result.unpack()

    def prop(self, interface, name):
        return self.call('org.freedesktop.DBus.Properties', 'Get', GLib.Variant('(ss)', (interface, name)))[0]

    @property
    def label(self):
        return self.prop(ACCESSIBLE, 'Name')

    @property
    def role(self):
        return self.call(ACCESSIBLE, 'GetRoleName', None, '(s)')[0]

    @property
    def children(self):
        return [Node(self.bus, n, p) for n, p in self.call(ACCESSIBLE, 'GetChildren', None, '(a(so))')[0]]

    @property
    def extents(self):
        # Screen coordinates: x, y, width, height.
        return self.call('org.a11y.atspi.Component', 'GetExtents', GLib.Variant('(u)', (0,)), '((iiii))')[0]

    def actions(self):
        try:
            count = self.prop('org.a11y.atspi.Action', 'NActions')
        except GLib.Error:
            return []
        return [self.call('org.a11y.atspi.Action', 'GetName', GLib.Variant('(i)', (i,)), '(s)')[0]
                for i in range(count)]

    def press(self):
        return self.call('org.a11y.atspi.Action', 'DoAction', GLib.Variant('(i)', (self.actions().index('Press'),)),
                         '(b)')[0]


def find_pane(bus):
    # The demo's application object is the one whose child is named like the pane.
    for _ in range(100):
        names = bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                              'ListNames', None, GLib.VariantType('(as)'), 0, 2000, None).unpack()[0]
        for name in names:
            if not name.startswith(':'):
                continue
            try:
                for child in Node(bus, name, ROOT).children:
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
    pane = find_pane(a11y_bus())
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
