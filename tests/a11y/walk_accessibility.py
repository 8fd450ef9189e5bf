#!/usr/bin/python3
"""Walks what assistive tools see of ペルモラ and fails on any control on the
screen that has no name (or whose name is a bare "-").

    walk_accessibility.py PROGRAM [--slow-source LIBRARY]

The program runs on its own X server (Xvfb) inside a private D-Bus session
with the accessibility bus (at-spi) started, with the toolkit's accessibility
bridge always on. For each window it opens it as a user would, with keys
sent by xdotool (the main window, its three menus and the theme list's
pop-up menu, the folder-name dialog, the folder chooser, the about box, a
notice, a warning and an error box, and the preview), reads the tree of
that window through pyatspi and checks every node that is showing.

With --slow-source, the library (tests/a11y/slowsource.cpp) is preloaded
into the program so that the files of one card folder come slowly, and an
Add of them is run: while it runs, the main window is walked again, and the
progress label and the stop button beside it must be showing, named.

Exits 0 when every control is named, 1 when some are not (they are
listed), and 77 (a skipped test) when Xvfb, dbus-run-session, xdotool, the
at-spi bus launcher or pyatspi is not installed. Where the tools are meant
to be there (CI=true in the environment, on CI, or
PELMORA_REQUIRE_A11Y=1, set by `make test`, which installs them), a missing
tool fails the walk instead (1).
"""

import importlib.util
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
INSIDE = "--inside-session"
SLOW_SOURCE = "--slow-source"

# What the status bar shows while an Add runs, by its accessible names: the
# progress label and the stop button.
ADD_CONTROLS = (("label", "コピーの進み具合"), ("push button", "中止"))

# Roles that may go without a name, and why: they are structure, not
# controls. Their children carry the names a user hears.
NAMELESS_ROLES = {
    # The main window's central area: a layout container.
    "filler": "a layout container",
    # The program's plain frames around a list or a group of controls, and a
    # message box's row of buttons.
    "panel": "a frame or row around named controls",
    # Lines between menu items or between parts of a window: nothing to say.
    "separator": "a line",
}

MENU_ROLES = ("popup menu", "menu")
WINDOW_ROLES = ("dialog", "alert", "frame", "window", "file chooser")
TOP_LEVEL_ONLY = ("frame", "window")

BUS_LAUNCHERS = [
    "/usr/libexec/at-spi-bus-launcher",
    "/usr/lib/at-spi2-core/at-spi-bus-launcher",
    "/usr/lib/x86_64-linux-gnu/at-spi-bus-launcher",
]


def bitmap(width=2, height=2):
    """A small 24-bit Windows bitmap, all red."""
    row = (b"\x00\x00\xff" * width).ljust((width * 3 + 3) // 4 * 4, b"\x00")
    pixels = row * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    return header + info + pixels


def bus_launcher():
    for path in BUS_LAUNCHERS:
        if os.access(path, os.X_OK):
            return path
    return None


def missing_tools():
    missing = [tool for tool in ("Xvfb", "dbus-run-session", "dbus-send", "xdotool") if not shutil.which(tool)]
    if not bus_launcher():
        missing.append("at-spi-bus-launcher (at-spi2-core)")
    if importlib.util.find_spec("pyatspi") is None:
        missing.append("pyatspi (python3-pyatspi)")
    return missing


def tools_required():
    return os.environ.get("CI", "").lower() == "true" or os.environ.get("PELMORA_REQUIRE_A11Y") == "1"


def main():
    args = [a for a in sys.argv[1:] if a != INSIDE]
    slow_source = None
    if SLOW_SOURCE in args:
        at = args.index(SLOW_SOURCE)
        if at + 1 >= len(args):
            print(__doc__, file=sys.stderr)
            return 2
        slow_source = os.path.abspath(args[at + 1])
        del args[at:at + 2]
        if not os.path.isfile(slow_source):
            print(f"no such library: {slow_source}", file=sys.stderr)
            return 2
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(args[0])
    if not os.access(program, os.X_OK):
        print(f"not a program: {program}", file=sys.stderr)
        return 2
    if INSIDE not in sys.argv:
        missing = missing_tools()
        if missing:
            if tools_required():
                print("FAILED: the walk's tools are required here (CI or `make test`) but not installed: "
                      + ", ".join(missing))
                return 1
            print("skipped, not installed: " + ", ".join(missing))
            return SKIP
        # A private session bus, ended with this script.
        extra = [SLOW_SOURCE, slow_source] if slow_source else []
        return subprocess.call(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), INSIDE,
                                program] + extra)
    return Walk(program, slow_source).run()


class Walk:
    def __init__(self, program, slow_source=None):
        self.program = program
        self.slow_source = slow_source
        self.slow_card = None
        self.children = []
        self.problems = []
        self.display = None
        self.env = None
        self.app = None
        self.told = []
        self.listener = None

    # ---- processes ----

    def start(self, argv, **kwargs):
        proc = subprocess.Popen(argv, **kwargs)
        self.children.append(proc)
        return proc

    def stop(self, proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        if proc in self.children:
            self.children.remove(proc)

    def start_display(self):
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                   pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                byte = pipe.read(1)
                if not byte:
                    raise RuntimeError("Xvfb did not start")
                number += byte
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)

    def start_accessibility_bus(self):
        self.start([bus_launcher(), "--launch-immediately"], env=self.env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 15
        while time.time() < deadline:
            probe = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                    "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if probe.returncode == 0:
                return
            time.sleep(0.2)
        raise RuntimeError("the accessibility bus did not start")

    def focus_main_window(self):
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^ペルモラ$"],
                               env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               timeout=30)
        window = found.stdout.split()[0] if found.stdout.split() else None
        if window:
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        time.sleep(0.3)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True)

    def keys(self, *keys):
        """Presses keys: "Tab", "alt+f" (the modifiers held down a moment
        around the key, as a hand does), "type:text"."""
        for key in keys:
            if key.startswith("type:"):
                self.xdotool("type", "--delay", "20", key[5:])
            elif "+" in key:
                *modifiers, last = key.split("+")
                self.xdotool("keydown", *modifiers)
                self.pump(0.1)
                self.xdotool("key", last)
                self.pump(0.1)
                self.xdotool("keyup", *reversed(modifiers))
            else:
                self.xdotool("key", key)
            self.pump(0.25)

    # ---- the accessibility tree ----

    def find_app(self, pid, timeout=30):
        """The program's application node: the one of this very process, since
        the one of the scenario before may still be listed a moment."""
        import pyatspi
        deadline = time.time() + timeout
        while time.time() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            for app in self.children_of(desktop):
                try:
                    if app.get_process_id() == pid and app.childCount > 0:
                        return app
                except Exception:
                    continue
            self.pump(0.3)
        return None

    @staticmethod
    def showing(node):
        import pyatspi
        try:
            return node.getState().contains(pyatspi.STATE_SHOWING)
        except Exception:
            return False

    @staticmethod
    def children_of(node):
        try:
            count = node.childCount
        except Exception:
            return []
        result = []
        for i in range(count):
            try:
                child = node.getChildAtIndex(i)
            except Exception:
                child = None
            if child is not None:
                result.append(child)
        return result

    def windows(self, roles):
        """Showing nodes of the given roles: frames among the application's
        children (a frame deeper down is a part of a window), dialogs and
        menus anywhere under it (a dialog may be listed under the window that
        owns it, a menu of the menu bar under its menu bar item)."""
        found = []

        def visit(node, depth):
            if depth > 12:
                return
            for child in self.children_of(node):
                try:
                    role = child.getRoleName()
                except Exception:
                    continue
                if role in roles and self.showing(child) and (depth == 0 or role not in TOP_LEVEL_ONLY):
                    found.append(child)
                visit(child, depth + 1)

        visit(self.app, 0)
        return found

    def listen(self):
        """Keeps the objects that tell they were shown or took the focus: a
        pop-up menu is a window of its own that no window lists as a child,
        so it is found by what it tells."""
        import pyatspi
        self.told = []

        def told(event):
            self.told.append(event.source)

        self.listener = told
        pyatspi.Registry.registerEventListener(told, "object:state-changed:showing",
                                               "object:state-changed:focused", "window:activate")

    def pump(self, seconds):
        from gi.repository import GLib
        context = GLib.MainContext.default()
        deadline = time.time() + seconds
        while time.time() < deadline:
            while context.pending():
                context.iteration(False)
            time.sleep(0.02)

    def told_windows(self, roles):
        """The menus among the objects that told of themselves, or the menus
        they are in."""
        found = []
        for node in self.told:
            for _ in range(6):
                try:
                    if node is None:
                        break
                    role = node.getRoleName()
                    if role in roles and role in MENU_ROLES and self.showing(node):
                        found.append(node)
                        break
                    node = node.parent
                except Exception:
                    break
        return found

    def wait_for(self, roles, timeout=10, exclude=()):
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.pump(0.2)
            for node in self.windows(roles) + self.told_windows(roles):
                if all(node != other for other in exclude):
                    return node
        return None

    def check(self, node, where):
        try:
            role = node.getRoleName()
            name = (node.name or "").strip()
        except Exception as error:
            self.problems.append(f"{where}: cannot be read ({error})")
            return
        if not self.showing(node):
            return
        here = f"{where} > {role} {name!r}"
        if name == "-":
            self.problems.append(f"{here}: read as \"-\"")
        elif not name and role not in NAMELESS_ROLES:
            self.problems.append(f"{here}: no name")
        for child in self.children_of(node):
            self.check(child, here)

    # ---- the scenarios ----

    def fixture(self, root):
        base = os.path.join(root, "base")
        card = os.path.join(root, "card")
        os.makedirs(os.path.join(base, "Trip"))
        os.makedirs(card)
        with open(os.path.join(card, "bad.bmp"), "wb") as f:
            f.write(b"BX" + bitmap()[2:])  # only claims to be a bitmap
        with open(os.path.join(card, "pic.bmp"), "wb") as f:
            f.write(bitmap())
        # The card of the Add: one picture of 8 MiB, eight seconds at the
        # slow source's pace.
        self.slow_card = os.path.join(root, "slowcard")
        os.makedirs(self.slow_card)
        with open(os.path.join(self.slow_card, "big.jpg"), "wb") as f:
            f.write(os.urandom(8 << 20))
        return base, card

    def scenarios(self, card):
        to_add = ["Tab"] * 6                 # Edit1 -> ... -> SpeedButton2 (Add)
        to_source_list = ["Tab", "ctrl+a", "BackSpace", "type:" + card, "Return", "Tab", "Tab", "Tab"]
        menus = MENU_ROLES
        windows = WINDOW_ROLES
        adding = []
        if self.slow_source:
            # The slow card entered, the theme chosen on the way to the
            # source list, its file selected, and Add pressed (two steps on).
            adding = [("progress of an Add",
                       ["Tab", "ctrl+a", "BackSpace", "type:" + self.slow_card, "Return", "Tab", "space",
                        "Tab", "Tab", "ctrl+a", "Tab", "Tab", "space"],
                       "add controls", ["Escape"], None)]
        return adding + [
            # name, keys, roles of what opens, keys that close it, a check of its own
            ("main window", [], None, [], None),
            ("ファイル menu", ["alt+f"], menus, ["Escape", "Escape"], None),
            ("補助 menu", ["alt+a"], menus, ["Escape", "Escape"], None),
            ("ヘルプ menu", ["alt+h"], menus, ["Escape", "Escape"], None),
            ("theme pop-up menu", ["Tab", "Tab", "space", "Menu"], menus, ["Escape"], None),
            ("folder-name dialog", ["alt+f", "n"], windows, ["Escape"], None),
            ("folder chooser", ["alt+f", "i"], windows, ["Escape"], None),
            ("about box", ["alt+h", "a"], windows, ["Return"], None),
            ("help window", ["alt+h", "c"], windows, ["Escape"], None),
            ("notice box", to_add + ["space"], windows, ["Return"], None),
            ("warning box", ["Tab", "Tab", "space", "alt+f", "n", "type:Trip", "Return"], windows, ["Escape"], None),
            ("error box", to_source_list + ["Return"], windows, ["Return"], None),
            ("preview window", to_source_list + ["Down", "Return"], windows, ["Escape"],
             lambda node: self.expect_named_picture(node, "pic.bmp")),
        ]

    def expect_named_picture(self, window, name):
        pictures = []

        def visit(node):
            for child in self.children_of(node):
                if child.getRoleName() == "image":
                    pictures.append(child.name)
                visit(child)

        visit(window)
        if name not in pictures:
            self.problems.append(f"preview window: no picture named {name!r} (pictures: {pictures})")

    def wait_active(self, window, timeout=10):
        """Until the toolkit has taken the window as the active one: keys sent
        before that (a menu's Alt shortcut) would be lost."""
        import pyatspi
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                if window.getState().contains(pyatspi.STATE_ACTIVE):
                    return True
            except Exception:
                pass
            self.pump(0.1)
        return False

    def run_scenario(self, base, scenario):
        """Runs the scenario on a fresh start of the program. Keys sent to a
        bare X server can still be lost to timing, so a window that did not
        open is tried once more from the start before it counts."""
        for attempt in (1, 2):
            outcome = self.attempt(base, scenario)
            if outcome is not None or attempt == 2:
                break
            print(f"{scenario[0]}: did not open, once more")
        if outcome is None:
            outcome = [f"{scenario[0]}: did not open"]
        self.problems.extend(outcome)

    def add_controls(self, window, timeout=10):
        """The Add's progress label and stop button, showing in the window
        under their names, or None when they did not show."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.pump(0.2)
            found = {}

            def visit(node, depth):
                if depth > 12:
                    return
                for child in self.children_of(node):
                    try:
                        key = (child.getRoleName(), (child.name or "").strip())
                    except Exception:
                        continue
                    if key in ADD_CONTROLS and self.showing(child):
                        found[key] = child
                    visit(child, depth + 1)

            visit(window, 0)
            if len(found) == len(ADD_CONTROLS):
                return found
        return None

    def attempt(self, base, scenario):
        """The problems found, or None when the window did not open."""
        title, keys, roles, closing, extra = scenario
        env = dict(self.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                   LC_ALL="C.UTF-8")
        if roles == "add controls":
            env["LD_PRELOAD"] = self.slow_source
            env["PELMORA_SLOW_SOURCE"] = self.slow_card
            # A program built with AddressSanitizer wants its runtime first.
            env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        proc = self.start([self.program], cwd=base, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        problems = []
        try:
            self.app = self.find_app(proc.pid)
            if self.app is None:
                return [f"{title}: the program did not appear on the accessibility bus"]
            main_window = self.wait_for(("frame",))
            if main_window is None:
                return [f"{title}: the main window did not show"]
            # No window manager runs here to give the window the keyboard:
            # the script gives it, as a click on the window would.
            self.focus_main_window()
            if not self.wait_active(main_window):
                return None
            if roles is None:
                target = main_window
            elif roles == "add controls":
                self.keys(*keys)
                controls = self.add_controls(main_window)
                if controls is None:
                    print(f"{title}: the progress label and the stop button did not show during the Add")
                    return None
                print(f"{title}: " + ", ".join(f"{role} {name!r}" for role, name in controls))
                target = main_window
            else:
                self.told = []
                self.keys(*keys)
                target = self.wait_for(roles, exclude=(main_window,))
            if target is None:
                return None
            self.pump(0.3)
            if target is not main_window:
                target_name = (target.name or "").strip()
                if target_name == os.path.basename(self.program):
                    problems.append(f"{title}: named after the program file ({target_name!r})")
            saved, self.problems = self.problems, problems
            try:
                self.check(target, title)
                if extra:
                    extra(target)
            finally:
                self.problems = saved
            print(f"{title}: {'ok' if not problems else 'problems'} ({target.getRoleName()} {target.name!r})")
            self.keys(*closing)
            return problems
        finally:
            self.app = None
            self.stop(proc)

    def run(self):
        try:
            self.start_display()
            self.start_accessibility_bus()
            os.environ["DISPLAY"] = self.display
            self.listen()
            with tempfile.TemporaryDirectory() as root:
                base, card = self.fixture(root)
                for scenario in self.scenarios(card):
                    self.run_scenario(base, scenario)
        finally:
            for proc in reversed(list(self.children)):
                self.stop(proc)
        if self.problems:
            print("Controls that assistive tools cannot name:")
            for problem in self.problems:
                print("  " + problem)
            return 1
        print("every control on the screen is named")
        return 0


if __name__ == "__main__":
    sys.exit(main())
