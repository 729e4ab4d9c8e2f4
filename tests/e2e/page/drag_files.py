#!/usr/bin/python3
"""A file manager's drag source: a small GTK 4 window that offers the given files when dragged
from, as a file manager's icon view does (a file list and its text/uri-list form).
Usage: drag_files.py FILE... ; prints "ready" once the window is shown."""
import sys

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("Gdk", "4.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402


def main():
    files = [Gio.File.new_for_path(path) for path in sys.argv[1:]]
    uris = "".join(f"{f.get_uri()}\r\n" for f in files).encode()
    app = Gtk.Application(application_id=None, flags=Gio.ApplicationFlags.NON_UNIQUE)

    def prepare(_source, _x, _y):
        return Gdk.ContentProvider.new_union([
            Gdk.ContentProvider.new_for_value(Gdk.FileList.new_from_list(files)),
            Gdk.ContentProvider.new_for_bytes("text/uri-list", GLib.Bytes.new(uris)),
        ])

    def activate(application):
        window = Gtk.ApplicationWindow(application=application, title="drag-files")
        window.set_default_size(200, 120)
        label = Gtk.Label(label="files")
        source = Gtk.DragSource(actions=Gdk.DragAction.COPY)
        source.connect("prepare", prepare)
        label.add_controller(source)
        window.set_child(label)
        window.present()
        GLib.timeout_add(300, lambda: print("ready", flush=True) and False)

    app.connect("activate", activate)
    app.run([])


main()
