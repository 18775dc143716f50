# Stand-ins for two desktop services on a private session bus, each logging what it sees as JSON lines:
#
#   desktop_standin.py watcher LOG        a status notifier watcher that is also its host: it logs each item
#                                         that registers (id, tooltip, menu entries), each tooltip change and
#                                         each item that goes away
#   desktop_standin.py notifications LOG  a notification server: it logs each notification and each close
#
# Both take a test interface at /StandIn on their bus name ("test.StandIn"): Activate() activates the last
# item, as a click on it does; ClickMenu(label) clicks its menu entry of that label; Invoke(key) invokes the
# action of the last notification, after handing over an activation token; InvokeWithoutToken(key) invokes
# it without one, as a server does that has none to give. The first log line is
# {"event": "ready"}. The stand-in ends when its bus does, or after an hour.
import json
import sys

from gi.repository import Gio, GLib

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""

NOTIFICATIONS_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/>
      <arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/>
      <arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/>
      <arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/>
      <arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg name="name" type="s" direction="out"/>
      <arg name="vendor" type="s" direction="out"/>
      <arg name="version" type="s" direction="out"/>
      <arg name="spec_version" type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg name="id" type="u"/><arg name="reason" type="u"/></signal>
    <signal name="ActionInvoked"><arg name="id" type="u"/><arg name="action_key" type="s"/></signal>
    <signal name="ActivationToken"><arg name="id" type="u"/><arg name="activation_token" type="s"/></signal>
  </interface>
</node>
"""

CONTROL_XML = """
<node>
  <interface name="test.StandIn">
    <method name="Activate"/>
    <method name="ClickMenu"><arg name="label" type="s" direction="in"/></method>
    <method name="Invoke"><arg name="key" type="s" direction="in"/></method>
    <method name="InvokeWithoutToken"><arg name="key" type="s" direction="in"/></method>
  </interface>
</node>
"""

ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
CALL_TIMEOUT_MS = 5000


class StandIn:
    def __init__(self, kind, log_path):
        self.kind = kind
        self.log_file = open(log_path, "a", encoding="utf-8")
        self.loop = GLib.MainLoop()
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.bus.set_exit_on_close(False)
        self.bus.connect("closed", lambda *_: self.loop.quit())
        self.items = []  # (service, path) in the order they registered
        self.notifications = {}
        self.next_id = 1
        self.last_id = 0
        if kind == "watcher":
            name, path, xml = "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", WATCHER_XML
        else:
            name, path, xml = "org.freedesktop.Notifications", "/org/freedesktop/Notifications", NOTIFICATIONS_XML
        self.path = path
        info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
        self.bus.register_object(path, info, self.on_call, self.on_get_property, None)
        control = Gio.DBusNodeInfo.new_for_xml(CONTROL_XML).interfaces[0]
        self.bus.register_object("/StandIn", control, self.on_control, None, None)
        Gio.bus_own_name_on_connection(self.bus, name, Gio.BusNameOwnerFlags.NONE, self.on_name, None)
        GLib.timeout_add_seconds(3600, self.loop.quit)

    def log(self, **entry):
        self.log_file.write(json.dumps(entry, ensure_ascii=False) + "\n")
        self.log_file.flush()

    def on_name(self, *_):
        if self.kind == "watcher":
            self.emit("StatusNotifierHostRegistered", None)
        self.log(event="ready")

    def emit(self, signal, params):
        self.bus.emit_signal(None, self.path, "org.kde.StatusNotifierWatcher" if self.kind == "watcher"
                             else "org.freedesktop.Notifications", signal, params)

    def call(self, service, path, interface, method, params, reply_type=None):
        return self.bus.call_sync(service, path, interface, method, params,
                                  GLib.VariantType.new(reply_type) if reply_type else None,
                                  Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)

    def item_property(self, service, path, name):
        reply = self.call(service, path, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", (ITEM, name)), "(v)")
        return reply.unpack()[0]

    # --- watcher and host ---

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        try:
            handler = getattr(self, "do_" + method)
        except AttributeError:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
            return
        try:
            handler(sender, params.unpack(), invocation)
        except GLib.Error as error:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", error.message)

    def on_get_property(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [service + item_path for service, item_path in self.items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def do_RegisterStatusNotifierItem(self, sender, args, invocation):
        # An item names its bus name, or only its object path on the sender's connection.
        service, item_path = args[0], "/StatusNotifierItem"
        if service.startswith("/"):
            service, item_path = sender, args[0]
        invocation.return_value(None)
        self.items.append((service, item_path))
        self.emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (service + item_path,)))
        self.bus.signal_subscribe(service, ITEM, "NewToolTip", item_path, None, Gio.DBusSignalFlags.NONE,
                                  lambda *_: self.log(event="tooltip", service=service,
                                                      tooltip=self.tooltip(service, item_path)), None)
        self.bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                  "/org/freedesktop/DBus", service, Gio.DBusSignalFlags.NONE,
                                  self.on_owner_changed, None)
        menu_path = str(self.item_property(service, item_path, "Menu"))
        self.log(event="registered", service=service, path=item_path,
                 id=self.item_property(service, item_path, "Id"),
                 tooltip=self.tooltip(service, item_path), menu=menu_path,
                 entries=self.menu_entries(service, menu_path))

    def do_RegisterStatusNotifierHost(self, sender, args, invocation):
        invocation.return_value(None)

    def on_owner_changed(self, connection, sender, path, interface, signal, params, *_):
        name, _old, new = params.unpack()
        if new:
            return
        self.items = [item for item in self.items if item[0] != name]
        self.emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (name,)))
        self.log(event="unregistered", service=name)

    def tooltip(self, service, item_path):
        _icon_name, _pixmaps, title, text = self.item_property(service, item_path, "ToolTip")
        return [title, text]

    def menu_layout(self, service, menu_path):
        reply = self.call(service, menu_path, MENU, "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
                          "(u(ia{sv}av))")
        _revision, (_id, _properties, children) = reply.unpack()
        return [(child[0], child[1]) for child in children]

    def menu_entries(self, service, menu_path):
        if menu_path in ("", "/", "/NO_DBUSMENU"):
            return []
        return [properties.get("label", "") for _id, properties in self.menu_layout(service, menu_path)
                if properties.get("visible", True)]

    # --- notification server ---

    def do_GetCapabilities(self, sender, args, invocation):
        invocation.return_value(GLib.Variant("(as)", (["actions", "body", "icon-static"],)))

    def do_GetServerInformation(self, sender, args, invocation):
        invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "tests", "1", "1.2")))

    def do_Notify(self, sender, args, invocation):
        app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout = args
        if replaces_id in self.notifications:
            notification_id = replaces_id
        else:
            notification_id = self.next_id
            self.next_id += 1
        self.notifications[notification_id] = sender
        self.last_id = notification_id
        invocation.return_value(GLib.Variant("(u)", (notification_id,)))
        image = hints.get("image-data")
        self.log(event="notify", id=notification_id, app_name=app_name, replaces_id=replaces_id,
                 app_icon=app_icon, summary=summary, body=body, actions=actions,
                 hints=sorted(hints.keys()), image=list(image[:2]) if image else None,
                 desktop_entry=hints.get("desktop-entry"), expire_timeout=expire_timeout)

    def do_CloseNotification(self, sender, args, invocation):
        invocation.return_value(None)
        if self.notifications.pop(args[0], None) is not None:
            self.emit("NotificationClosed", GLib.Variant("(uu)", (args[0], 3)))
        self.log(event="closed", id=args[0])

    # --- the test's controls ---

    def on_control(self, connection, sender, path, interface, method, params, invocation):
        try:
            if method == "Activate":
                service, item_path = self.items[-1]
                self.call(service, item_path, ITEM, "Activate", GLib.Variant("(ii)", (0, 0)))
            elif method == "ClickMenu":
                service, item_path = self.items[-1]
                menu_path = str(self.item_property(service, item_path, "Menu"))
                label = params.unpack()[0]
                ids = [entry_id for entry_id, properties in self.menu_layout(service, menu_path)
                       if properties.get("label") == label]
                if not ids:
                    raise ValueError("no menu entry " + label)
                self.call(service, menu_path, MENU, "Event",
                          GLib.Variant("(isvu)", (ids[0], "clicked", GLib.Variant("i", 0), 0)))
            elif method in ("Invoke", "InvokeWithoutToken"):
                key = params.unpack()[0]
                notification_id = self.last_id
                token = None
                if method == "Invoke":
                    token = "stand-in-token-%d" % notification_id
                    self.emit("ActivationToken", GLib.Variant("(us)", (notification_id, token)))
                self.emit("ActionInvoked", GLib.Variant("(us)", (notification_id, key)))
                self.log(event="invoked", id=notification_id, key=key, token=token)
            invocation.return_value(None)
        except (IndexError, ValueError, GLib.Error) as error:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", str(error))


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("watcher", "notifications"):
        sys.exit("usage: desktop_standin.py watcher|notifications LOG")
    stand_in = StandIn(sys.argv[1], sys.argv[2])
    stand_in.loop.run()


if __name__ == "__main__":
    main()
