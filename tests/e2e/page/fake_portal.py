#!/usr/bin/python3
# A desktop settings portal for tests: answers org.freedesktop.appearance color-scheme from the
# number in the file named by the first argument (0 no preference, 1 dark, 2 light), and on
# SIGUSR1 reads the file again and announces the value with SettingChanged, as a desktop does
# when the user switches its style.
import signal
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
  </interface>
</node>
"""
PATH = '/org/freedesktop/portal/desktop'
control = sys.argv[1]
connection = None


def scheme():
    with open(control, encoding='utf-8') as f:
        return GLib.Variant('u', int(f.read().strip() or '0'))


def on_call(conn, sender, path, interface, method, params, invocation):
    namespace, key = params.unpack()
    if method == 'Read' and (namespace, key) == ('org.freedesktop.appearance', 'color-scheme'):
        # Read answers the value wrapped in one more variant.
        invocation.return_value(GLib.Variant('(v)', (GLib.Variant('v', scheme()),)))
    else:
        invocation.return_dbus_error('org.freedesktop.portal.Error.NotFound', 'no such setting')


def on_bus(conn, name):
    global connection
    connection = conn
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    conn.register_object(PATH, node.interfaces[0], on_call, None, None)


def on_switch():
    if connection is not None:
        connection.emit_signal(None, PATH, 'org.freedesktop.portal.Settings', 'SettingChanged',
                               GLib.Variant('(ssv)', ('org.freedesktop.appearance', 'color-scheme', scheme())))
    return GLib.SOURCE_CONTINUE


Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.portal.Desktop', Gio.BusNameOwnerFlags.NONE,
                 on_bus, None, None)
loop = GLib.MainLoop()
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, on_switch)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: loop.quit() or GLib.SOURCE_REMOVE)
loop.run()
