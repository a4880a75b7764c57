#!/usr/bin/env python3
"""Signs in, opens a search's results and downloads them through the accessibility bus alone.

Usage: atspi_journey.py PROGRAM

PROGRAM is the client started against its stub service. Run on a private session bus
(with-secret-service): this starts a virtual display (Xvfb), the accessibility bus on
that session, then PROGRAM with accessibility on, and reads and drives it through AT-SPI
as a screen reader does: fields are found by role and name and written through
EditableText, buttons and cards are pressed through their Action interface.
"""

import os
import select
import subprocess
import sys
import time

TIMEOUT = 45  # seconds for anything the program does; a busy machine is slow

EMAIL = "ada.lovelace@cam.ac.uk"
PASSWORD = "analytical-engine"
GREETING = "Welcome, Ada!"
# A completed search near the top of the list, whose card is made at once.
SEARCH = "federated learning privacy guarantees"


class Failure(Exception):
    pass


def wait_for(what, probe, timeout=TIMEOUT):
    """Polls `probe` until it returns something true; the bus answers errors while the
    program builds its tree, so those count as "not yet"."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except Failure:
            raise
        except Exception as error:  # noqa: BLE001 - any bus error means "not yet"
            last_error = error
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}"
                          + (f" (last error: {last_error})" if last_error else ""))
        time.sleep(0.1)
        take_events()


# What the program told of its changes, by kind, as a screen reader hears it.
EVENTS = {}
LISTENED = ("focus:", "object:state-changed", "object:children-changed",
            "object:property-change", "object:text-changed", "object:text-caret-moved",
            "object:value-changed", "object:visible-data-changed", "window:activate")


def take_events():
    """Reads the events that came in; a reader that listens makes the program send them."""
    if "GLib" in globals():
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass


# The text every object:text-changed event carried, in the order heard.
TEXT_CHANGES = []


def heard(event):
    kind = ":".join(event.type.split(":")[:2])
    EVENTS[kind] = EVENTS.get(kind, 0) + 1
    if kind == "object:text-changed":
        TEXT_CHANGES.append(str(event.any_data or ""))


def check_password_unheard(failures):
    """Every listener on the bus hears text-changed events: none may carry the password.
    The address typed before it must have been heard, or the check would prove nothing;
    the bus keeps each sender's order, so by the time later events are in, so are these."""
    take_events()
    if not any(EMAIL in text for text in TEXT_CHANGES):
        failures.append("no text-changed event told of the typed address: nothing was listened to")
    for text in TEXT_CHANGES:
        if PASSWORD in text:
            failures.append(f"a text-changed event carried the password: '{text}'")
            break


def display_taken(number):
    """Whether display `number` is in use, here or by an X server that shares only the
    network namespace (its abstract socket is then taken though no lock file shows)."""
    if os.path.exists("/tmp/.X%d-lock" % number):
        return True
    try:
        with open("/proc/net/unix") as sockets:
            return ("@/tmp/.X11-unix/X%d\n" % number) in sockets.read()
    except OSError:
        return False


def start_display():
    """A virtual display of its own, on a display number no other X server holds. Clients
    try the abstract socket first, so a display whose abstract socket belongs to a server
    outside this file system (the lock files do not show it) would send the program to
    that server instead; display numbers from 0 are the likeliest to be taken so. The
    server says when it is ready; a number another test took meanwhile makes it exit, and
    the next is tried."""
    first = 100 + os.getpid() % 400
    for number in range(first, first + 50):
        if display_taken(number):
            continue
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(write_end),
                                   "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                                  pass_fds=(write_end,))
        os.close(write_end)
        said = b""
        deadline = time.monotonic() + TIMEOUT
        while not said.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                break
            said += chunk
        os.close(read_end)
        if said.endswith(b"\n"):
            os.environ["DISPLAY"] = ":%d" % number
            return server
        server.kill()
        server.wait()
    raise Failure("Xvfb did not start")


def start_accessibility_bus():
    launcher = next((p for p in ("/usr/libexec/at-spi-bus-launcher",
                                 "/usr/lib/at-spi2-core/at-spi-bus-launcher")
                     if os.path.exists(p)), None)
    if launcher is None:
        raise Failure("at-spi-bus-launcher is not installed (package at-spi2-core)")
    process = subprocess.Popen([launcher, "--launch-immediately"])

    def bus_call(*call):
        return subprocess.run(["dbus-send", "--session", "--print-reply=literal", *call],
                              capture_output=True, text=True, timeout=10).stdout.strip()

    # Asked only once the launcher owns its name: asking earlier would have the session
    # bus start a second launcher of its own.
    def owned():
        if process.poll() is not None:
            raise Failure(f"at-spi-bus-launcher ended with status {process.returncode}")
        return bus_call("--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                        "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus") == "boolean true"
    wait_for("at-spi-bus-launcher to own its name", owned)
    wait_for("the accessibility bus", lambda: bus_call(
        "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"))
    return process


def walk(node, showing_only=True):
    """Every node under `node` (itself included) that is on screen. A node that goes
    away while it is read (a screen fading out) is left out with what is under it."""
    stack = [node]
    while stack:
        current = stack.pop()
        if current is None:
            continue
        try:
            if showing_only and current is not node:
                if not current.getState().contains(pyatspi.STATE_SHOWING):
                    continue
            children = [current.getChildAtIndex(i) for i in range(current.childCount)]
            current.getRole()
        except GLib.Error:
            continue
        yield current
        stack.extend(reversed(children))


def find(root, roles, name=None, starts=None):
    for node in walk(root):
        if node.getRole() not in roles:
            continue
        if name is not None and node.name != name:
            continue
        if starts is not None and not (node.name or "").startswith(starts):
            continue
        return node
    return None


def dump(root):
    """The tree on screen, one node a line, for the log of a failed run."""
    lines = []

    def visit(node, depth):
        try:
            if depth and not node.getState().contains(pyatspi.STATE_SHOWING):
                return
            lines.append(f"{'  ' * depth}{node.getRoleName()} '{node.name}'")
            for i in range(node.childCount):
                visit(node.getChildAtIndex(i), depth + 1)
        except GLib.Error:
            pass
    visit(root, 0)
    return "\n".join(lines)


def operable(node):
    """Whether the node offers an action a user takes; taking the focus alone is not one."""
    try:
        action = node.queryAction()
    except NotImplementedError:
        return False
    return any(action.getName(i).lower() not in ("setfocus", "") for i in range(action.nActions))


def press(node):
    """Asks for the node's press (Qt names it "Press", AT-SPI readers "click")."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("press", "click", "activate"):
        for index, name in enumerate(names):
            if name.lower() == wanted:
                if not action.doAction(index):
                    raise Failure(f"the {wanted} action of '{node.name}' was refused")
                return
    raise Failure(f"'{node.name}' offers no press action, only {names}")


def editable(node):
    if node.getRole() == pyatspi.ROLE_PASSWORD_TEXT:
        return True
    return node.getState().contains(pyatspi.STATE_EDITABLE)


def unnamed_controls(app):
    """The interactive nodes on screen a screen reader would read without a name."""
    always = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
              pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SLIDER,
              pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY}
    with_action = {pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_MENU_ITEM,
                   pyatspi.ROLE_LINK}
    found, unnamed = 0, []
    for node in walk(app):
        try:
            role = node.getRole()
            interactive = (role in always
                           or (role == pyatspi.ROLE_TEXT and editable(node))
                           or (role in with_action and operable(node)))
            name = (node.name or "").strip()
            where = f"{node.getRoleName()} under '{node.parent.name if node.parent else ''}'"
        except GLib.Error:
            continue
        if not interactive:
            continue
        found += 1
        if not name:
            unnamed.append(where)
    return found, unnamed


def check_named(app, screen, failures):
    found, unnamed = unnamed_controls(app)
    print(f"{screen}: {found} interactive nodes")
    if found == 0:
        failures.append(f"{screen}: no interactive nodes at all")
    for item in unnamed:
        failures.append(f"{screen}: no name for {item}")


def text_field(app, name):
    return find(app, {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT}, name)


def set_text(node, text):
    if not node.queryEditableText().setTextContents(text):
        raise Failure(f"'{node.name}' refused its new text")


class Program:
    """The program under test, started with accessibility on."""

    def __init__(self, path):
        environment = dict(os.environ,
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                           QT_ACCESSIBILITY="1",
                           QT_QPA_PLATFORM="xcb")
        self.process = subprocess.Popen([path], env=environment)
        self.app = None

    def check_running(self):
        if self.process.poll() is not None:
            raise Failure(f"the program ended with status {self.process.returncode}")

    def wait_for(self, what, probe, timeout=TIMEOUT):
        def checked():
            self.check_running()
            return probe()
        return wait_for(what, checked, timeout)

    def find_application(self):
        def application():
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                app = desktop.getChildAtIndex(index)
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            return None
        pyatspi.Registry.registerEventListener(heard, *LISTENED)
        self.app = self.wait_for("the program on the accessibility bus", application)
        # Read the tree afresh each time: the program changes it under us.
        self.app.set_cache_mask(Atspi.Cache.NONE)
        return self.app

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def journey(program):
    failures = []
    app = program.find_application()
    if app.name != "Quillory":
        failures.append(f"the application is named '{app.name}'")

    email = program.wait_for("the Email field", lambda: text_field(app, "Email"))
    password = program.wait_for("the Password field", lambda: text_field(app, "Password"))
    check_named(app, "sign in", failures)

    set_text(email, EMAIL)
    program.wait_for("the Email field to hold the address",
                     lambda: email.queryText().getText(0, -1) == EMAIL, 10)
    set_text(password, PASSWORD)
    program.wait_for("the Password field to take the password",
                     lambda: len(password.queryText().getText(0, -1)) == len(PASSWORD), 10)
    for told, what in ((password.queryText().getText(0, -1), "text"),
                       (password.name, "name"), (password.description, "description")):
        if PASSWORD in (told or ""):
            failures.append(f"the Password field gives out the password in its {what}")
    if password.getRole() != pyatspi.ROLE_PASSWORD_TEXT:
        failures.append(f"the Password field is a '{password.getRoleName()}', not a password text")

    sign_in = program.wait_for("the Sign In button",
                               lambda: find(app, {pyatspi.ROLE_PUSH_BUTTON}, "Sign In"))
    press(sign_in)

    program.wait_for("the dashboard's greeting", lambda: find(
        app, {pyatspi.ROLE_STATIC, pyatspi.ROLE_LABEL, pyatspi.ROLE_HEADING}, GREETING))
    check_password_unheard(failures)
    # The recent searches load after the greeting shows; the link to them comes with them.
    program.wait_for("the recent searches", lambda: find(app, {pyatspi.ROLE_PUSH_BUTTON}, "View All"))
    check_named(app, "dashboard", failures)

    searches_tab = program.wait_for("the Searches tab", lambda: find(
        app, {pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON}, "Searches"))
    press(searches_tab)
    search_list = program.wait_for("the list of searches", lambda: find(
        app, {pyatspi.ROLE_LIST}, "Searches"))
    card = program.wait_for("the card of a completed search", lambda: find(
        search_list, {pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_PUSH_BUTTON}, SEARCH))
    check_named(app, "searches", failures)

    press(card)
    papers = program.wait_for("the list of papers", lambda: find(
        app, {pyatspi.ROLE_LIST}, "Papers"))
    program.wait_for("a paper in the list", lambda: find(
        papers, {pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_PUSH_BUTTON}, starts=""))
    download = program.wait_for("the Download ZIP button", lambda: find(
        app, {pyatspi.ROLE_PUSH_BUTTON}, "Download ZIP"))
    check_named(app, "results", failures)

    # The button gives way to a busy ring and back while the message comes and goes: the
    # tree changes under a reader that keeps reading it.
    press(download)
    program.wait_for("the download's message", lambda: find(
        app, {pyatspi.ROLE_ALERT, pyatspi.ROLE_NOTIFICATION, pyatspi.ROLE_STATIC,
              pyatspi.ROLE_LABEL}, starts="Downloaded to: "))
    check_named(app, "results after the download", failures)
    back = program.wait_for("the Back button", lambda: find(app, {pyatspi.ROLE_PUSH_BUTTON}, "Back"))
    press(back)
    program.wait_for("the list of searches again", lambda: find(app, {pyatspi.ROLE_LIST}, "Searches"))

    program.check_running()
    take_events()
    print("events heard:", ", ".join(f"{kind} {count}" for kind, count in sorted(EVENTS.items())))
    if not any(kind.startswith("focus") or "state-changed" in kind for kind in EVENTS):
        failures.append("no focus or state change was told on the way")
    return failures


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    display = start_display()
    bus = None
    try:
        bus = start_accessibility_bus()
        # Only now: the bindings connect to the accessibility bus when they load.
        global pyatspi, Atspi, GLib
        import pyatspi
        from gi.repository import Atspi, GLib
        program = Program(sys.argv[1])
        try:
            failures = journey(program)
        except Failure as failure:
            failures = [str(failure)]
            if program.app is not None:
                print("What the program showed:\n" + dump(program.app), file=sys.stderr)
        finally:
            program.stop()
    except Failure as failure:
        failures = [str(failure)]
    finally:
        for server in (bus, display):
            if server is not None:
                server.terminate()
                server.wait(timeout=15)
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if not failures:
        print("PASS: signed in, opened a search's results and downloaded them through AT-SPI alone")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
