"""What a screen reader and a keyboard-only user get from the running helper (accessibility_test.sh).

  accessibility_check.py tray    a status-notifier tray on the session bus, as a desktop has one
  accessibility_check.py check   the checks, against the helper the test started
"""

import os
import subprocess
import sys
import time
import urllib.request

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def run_tray():
    """Says that a tray host is there and writes down each item registered with it."""
    items = []
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            (name,) = parameters.unpack()
            # An item may give its object path alone; its service is then the caller.
            service, item_path = (sender, name) if name.startswith("/") else (name, "/StatusNotifierItem")
            items.append(f"{service}{item_path}")
            print(f"item {service} {item_path}", flush=True)
        invocation.return_value(None)

    def on_get(connection, sender, path, interface, name):
        return {
            "RegisteredStatusNotifierItems": GLib.Variant("as", items),
            "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
            "ProtocolVersion": GLib.Variant("i", 0),
        }[name]

    node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
    bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_get, None)
    loop = GLib.MainLoop()
    Gio.bus_own_name_on_connection(
        bus, WATCHER, Gio.BusNameOwnerFlags.NONE,
        lambda *_: print("tray ready", flush=True), lambda *_: loop.quit())
    loop.run()


failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)
        print(f"FAIL: {message}", file=sys.stderr, flush=True)
    return condition


def wait_until(condition, limit=5.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def main_check():
    import pyatspi

    work = os.environ["WORK"]
    helper = os.environ["HELPER"]
    qt_version = tuple(int(part) for part in os.environ["QT_VERSION"].split(".")[:2])

    def states(accessible):
        return accessible.getState()

    def helper_app():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "Hummingtide Helper":
                return app
        return None

    def walk(node):
        for child in node:
            if child is None:
                continue
            yield child
            yield from walk(child)

    def frame():
        app = helper_app()
        if app is None:
            return None
        return next((c for c in app if c is not None and c.getRole() == pyatspi.ROLE_FRAME), None)

    def showing():
        window = frame()
        return window is not None and states(window).contains(pyatspi.STATE_SHOWING)

    if not wait_until(lambda: showing(), 15):
        expect(False, "no frame of the helper's on the accessibility bus")
        return 1

    # 1. Names and roles, as Orca reads them.
    window = frame()
    expect(window.name == "Hummingtide Helper", f"the frame is named {window.name!r}")
    parts = list(walk(window))
    # By role, not by the role's name, which at-spi2-core has changed ("push button" became
    # "button").
    by_role = {}
    for part in parts:
        by_role.setdefault(part.getRole(), []).append(part)
    labels = [p.name for p in by_role.get(pyatspi.ROLE_LABEL, [])]
    expect("Hummingtide" in labels and "Helper running \u00b7 No Spotify Web API" in labels,
           f"the labels read {labels}")
    buttons = [p.name for p in by_role.get(pyatspi.ROLE_PUSH_BUTTON, [])]
    expect(buttons == ["Open Hummingtide", "Hide to menu bar"], f"the buttons read {buttons}")
    boxes = by_role.get(pyatspi.ROLE_CHECK_BOX, [])
    expect([b.name for b in boxes] == ["Start at login"], f"the check boxes read {boxes}")
    checkbox = boxes[0]
    expect(not states(checkbox).contains(pyatspi.STATE_CHECKED), "the check box is checked")
    images = [p.name for p in by_role.get(pyatspi.ROLE_IMAGE, [])]
    expect(images == ["Hummingtide logo"], f"the images read {images}")
    for part in parts:
        if states(part).contains(pyatspi.STATE_FOCUSABLE):
            expect(part.name != "", f"an unnamed focusable {part.getRoleName()}")

    def song_label():
        return next((p for p in walk(frame()) if p.getRole() == pyatspi.ROLE_LABEL and " \u2014 " in p.name), None)

    def playing_now():
        request = urllib.request.Request("http://127.0.0.1:8375/playback")
        import json
        with urllib.request.urlopen(request, timeout=5) as answer:
            playback = json.load(answer)["playback"]
        return f"{playback['artists']} \u2014 {playback['name']}"

    expect(wait_until(lambda: song_label() is not None and song_label().name == playing_now()),
           "the song line is not spoken as 'artists \u2014 title' of what plays")

    # 2. A change of song is spoken; readings that find the same song say nothing.
    heard = []
    started = time.monotonic()

    def on_event(event):
        if event.type.startswith("object:property-change:accessible-name"):
            if event.source is not None and event.source.getRole() == pyatspi.ROLE_LABEL:
                heard.append((time.monotonic(), "name", str(event.source.name)))
        elif event.type.startswith("object:announcement"):
            heard.append((time.monotonic(), "announcement", str(event.any_data)))

    pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-name",
                                           "object:announcement")
    GLib.timeout_add(15_000, lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    ended = time.monotonic()
    pyatspi.Registry.deregisterEventListener(on_event, "object:property-change:accessible-name",
                                             "object:announcement")

    changes, readings = [], []
    with open(os.path.join(work, "player.out")) as report:
        for line in report:
            what, _, at = line.partition(" ")
            if what in ("changed", "read") and at.strip().isdigit():
                (changes if what == "changed" else readings).append(int(at) / 1e9)
    changes = [t for t in changes if started <= t <= ended]
    readings = [t for t in readings if started <= t <= ended]
    names = [(t, text) for t, kind, text in heard if kind == "name"]
    announcements = [(t, text) for t, kind, text in heard if kind == "announcement"]
    print(f"{len(changes)} changes, {len(readings)} readings, {len(names)} name changes, "
          f"{len(announcements)} announcements in {ended - started:.1f} s", flush=True)
    expect(len(changes) >= 2, "the stand-in player did not change its track")
    expect(len(readings) > len(changes), "no reading found the same track")
    for t in changes:
        if t < ended - 2:
            expect(any(t < n <= t + 2 for n, _ in names), f"a change at {t:.2f} was not spoken")
    for n, text in names:
        expect(any(n - 2 <= t < n for t in changes), f"{text!r} was spoken without a change")
        expect(" \u2014 " in text, f"{text!r} is not one sentence")
    if qt_version >= (6, 8):
        expect([text for _, text in announcements] == [text for _, text in names],
               f"the announcements {announcements} are not the name changes {names}")

    # 3. The keyboard alone, with real key events to the window.
    window_id = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Hummingtide Helper$"],
                               capture_output=True, text=True).stdout.split()
    if not expect(len(window_id) == 1, f"xdotool finds the windows {window_id}"):
        return 1
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id[0]], check=True)

    def key(*keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)

    def control(name):
        return next(p for p in walk(frame()) if p.name == name)

    def focused_name():
        return next((p.name for p in walk(frame()) if states(p).contains(pyatspi.STATE_FOCUSED)), None)

    expect(wait_until(lambda: focused_name() == "Open Hummingtide"),
           f"the focus starts on {focused_name()!r}")
    for keys, name in [("Tab", "Hide to menu bar"), ("Tab", "Start at login"),
                       ("Tab", "Open Hummingtide"), ("shift+Tab", "Start at login"),
                       ("shift+Tab", "Hide to menu bar"), ("shift+Tab", "Open Hummingtide")]:
        key(keys)
        expect(wait_until(lambda: focused_name() == name),
               f"{keys} moved the focus to {focused_name()!r}, not {name!r}")

    entry = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "hummingtide-helper.desktop")
    key("Tab", "Tab")
    key("space")
    expect(wait_until(lambda: states(control("Start at login")).contains(pyatspi.STATE_CHECKED)
                      and os.path.exists(entry)), "Space did not switch start at login on")
    key("Return")
    expect(wait_until(lambda: not states(control("Start at login")).contains(pyatspi.STATE_CHECKED)
                      and not os.path.exists(entry)), "Enter did not switch start at login off")

    opened = os.path.join(work, "opened")
    key("alt+o")
    expect(wait_until(lambda: os.path.exists(opened) and
                      open(opened).read().split() == ["https://hummingtide.app/"]),
           "Alt+O did not open the website")

    def bring_back():
        subprocess.run([helper], timeout=20, check=True, capture_output=True)
        return wait_until(showing)

    key("Escape")
    expect(wait_until(lambda: not showing()), "Escape did not hide the window")
    expect(bring_back(), "a later launch did not bring the window back")
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id[0]], check=True)
    key("alt+h")
    expect(wait_until(lambda: not showing()), "Alt+H did not hide the window")
    expect(bring_back(), "a later launch did not bring the window back")

    # 5. The tray's menu, as the desktop's tray shows and reads it: the item's menu over DBusMenu.
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    items = [line.split()[1:] for line in open(os.path.join(work, "tray.log")) if line.startswith("item ")]
    if expect(len(items) == 1, f"the tray holds the items {items}"):
        service, path = items[0]
        menu = bus.call_sync(service, path, "org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")),
                             GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        layout = bus.call_sync(service, menu, "com.canonical.dbusmenu", "GetLayout",
                               GLib.Variant("(iias)", (0, -1, [])), None,
                               Gio.DBusCallFlags.NONE, 5000, None).unpack()[1]
        entries = [child[1].get("label", "") for child in layout[2]]
        expect([e for e in entries if e] == ["Open Hummingtide Helper", "Open Hummingtide Website",
                                             "Quit"], f"the tray menu reads {entries}")

    # The platform's Quit key ends the helper as the menu's Quit does.
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id[0]], check=True)
    key("ctrl+q")
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["tray"]:
        run_tray()
    elif sys.argv[1:] == ["check"]:
        sys.exit(main_check())
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
