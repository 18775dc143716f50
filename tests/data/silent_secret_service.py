# A secret store that takes its name on the session bus and then never reads a message: every call to it
# stays unanswered. Ends after the number of seconds given (default 30).
import sys
import time

import dbus

bus = dbus.SessionBus()
bus.request_name("org.freedesktop.secrets")
time.sleep(float(sys.argv[1]) if len(sys.argv) > 1 else 30)
