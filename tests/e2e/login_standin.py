# A stand-in login manager on the system bus named by DBUS_SYSTEM_BUS_ADDRESS: it takes the login
# manager's name and announces a wake (PrepareForSleep(false)) every half second until the file given
# holds at least the given number of lines, or twenty seconds have passed (the program starts watching
# a few seconds after its start).
# Usage: login_standin.py FILE LINES
import sys
import time

import dbus
import dbus.lowlevel

path, lines = sys.argv[1], int(sys.argv[2])
bus = dbus.SystemBus()
bus.request_name("org.freedesktop.login1")


def count():
    try:
        with open(path) as f:
            return sum(1 for _ in f)
    except FileNotFoundError:
        return 0


deadline = time.monotonic() + 20
while count() < lines and time.monotonic() < deadline:
    signal = dbus.lowlevel.SignalMessage(
        "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep")
    signal.append(False, signature="b")
    bus.send_message(signal)
    bus.flush()
    time.sleep(0.5)
sys.exit(0 if count() >= lines else 1)
