"""A client of the accessibility bus that reads an application's objects as a screen reader does.

Shared by tools/demo_window.py and the tests that read Briefwart's windows and the sample pane. Talks plain
D-Bus through Gio, so nothing beyond python3-gi is needed. Import it with sys.dont_write_bytecode set, so
that no __pycache__ folder is written beside it.
"""
import sys
import time

from gi.repository import Gio, GLib

ROOT = '/org/a11y/atspi/accessible/root'
ACCESSIBLE = 'org.a11y.atspi.Accessible'
# Bits of the AT-SPI state set, for Node.has.
EDITABLE, FOCUSABLE, SHOWING, READ_ONLY = 7, 11, 25, 43
# How long a call to the bus itself (not to an application) may take.
BUS_CALL_TIMEOUT_MS = 2000

failures = []


def check(condition, message):
    """Prints the outcome of one check; a failed one is added to failures."""
    print(('ok:' if condition else 'FAIL:'), message)
    if not condition:
        failures.append(message)


def a11y_bus(seconds, pause=0.1, failure='FAIL: no accessibility bus'):
    """The accessibility bus, whose address the session bus gives. Asks again every pause seconds while it
    is not there yet, and ends the process with the message failure once seconds have passed."""
    deadline = time.monotonic() + seconds
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    while True:
        try:
            reply = session.call_sync('org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus', 'GetAddress', None,
                                      GLib.VariantType('(s)'), 0, BUS_CALL_TIMEOUT_MS, None)
            flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                     | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
            return Gio.DBusConnection.new_for_address_sync(reply.unpack()[0], flags, None, None)
        except GLib.Error:
            if time.monotonic() > deadline:
                sys.exit(failure)
            time.sleep(pause)


class Node:
    """One accessible object: the object path of an application's unique name on the bus. Each call to it
    may take timeout_ms; the nodes it hands out take the same."""

    def __init__(self, bus, name, path, timeout_ms=5000):
        self.bus, self.name, self.path, self.timeout_ms = bus, name, path, timeout_ms

    def call(self, interface, method, args=None, reply=None):
        return self.bus.call_sync(self.name, self.path, interface, method, args,
                                  GLib.VariantType(reply) if reply else None, 0, self.timeout_ms, None).unpack()

    def prop(self, interface, name):
        return self.call('org.freedesktop.DBus.Properties', 'Get', GLib.Variant('(ss)', (interface, name)),
                         '(v)')[0]

    @property
    def label(self):
        return self.prop(ACCESSIBLE, 'Name')

    @property
    def role(self):
        return self.call(ACCESSIBLE, 'GetRoleName', None, '(s)')[0]

    @property
    def children(self):
        return [Node(self.bus, n, p, self.timeout_ms)
                for n, p in self.call(ACCESSIBLE, 'GetChildren', None, '(a(so))')[0]]

    def has(self, state):
        """Whether the state set holds the bit state (EDITABLE, FOCUSABLE, ...)."""
        low, high = self.call(ACCESSIBLE, 'GetState', None, '(au)')[0]
        return bool((low | high << 32) >> state & 1)

    @property
    def interfaces(self):
        return self.call(ACCESSIBLE, 'GetInterfaces', None, '(as)')[0]

    @property
    def text(self):
        return self.call('org.a11y.atspi.Text', 'GetText', GLib.Variant('(ii)', (0, -1)), '(s)')[0]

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


def roots(bus, timeout_ms=5000):
    """The root object of every unique name on the bus: one per application, and some that are none, whose
    calls fail with GLib.Error."""
    names = bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'ListNames',
                          None, GLib.VariantType('(as)'), 0, BUS_CALL_TIMEOUT_MS, None).unpack()[0]
    return [Node(bus, name, ROOT, timeout_ms) for name in names if name.startswith(':')]
