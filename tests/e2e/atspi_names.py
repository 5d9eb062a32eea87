#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the real window's accessibility tree over AT-SPI and fails on any control that takes the
focus but has no name.

Usage: atspi_names.py VOR_UPGRADE VOR_SIM LAY_OUT_KERNEL
Starts a session bus (dbus-run-session, which also activates the AT-SPI bus), a virtual X server
and the utility in a simulated toolchain's folder, then walks the tree with pyatspi. Exits 77
(skipped) without root or without the tools, like the other end-to-end tests, or fails instead
when VOR_REQUIRE_ROOT_TESTS=1.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(reason):
    # Where root tests must run (the CI, as root), what keeps this one from running fails it.
    if os.environ.get("VOR_REQUIRE_ROOT_TESTS") == "1":
        print("FAILED: VOR_REQUIRE_ROOT_TESTS=1, yet this root-only test cannot run: " + reason)
        sys.exit(1)
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


def wait_for(done, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = done()
        if value:
            return value
        time.sleep(0.2)
    return None


def start_x_server():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    if not number:
        server.kill()
        sys.exit("Xvfb did not start")
    return server, ":" + number


def walk(node, path, found, depth=0):
    """Collects (path, role, name) of every focusable node below `node`."""
    if node is None or depth > 40:
        return
    import pyatspi
    try:
        role = node.getRoleName()
        name = node.name or ""
        states = node.getState()
    except Exception as error:  # a node that went away while walking
        print("note: %s: %s" % (path, error))
        return
    here = "%s/%s" % (path, role)
    if states.contains(pyatspi.STATE_FOCUSABLE):
        found.append((here, role, name))
    for index in range(node.childCount):
        walk(node.getChildAtIndex(index), here, found, depth + 1)


def label_problems(frame):
    """The combo boxes under `frame` that no label names."""
    import pyatspi
    problems = []

    def visit(node, depth=0):
        if node is None or depth > 40:
            return
        if node.getRoleName() == "combo box":
            labels = [relation.getTarget(0).name
                      for relation in node.getRelationSet()
                      if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and
                      relation.getNTargets() > 0]
            if not any(label.strip() for label in labels):
                problems.append("combo box %r has no label" % node.name)
        for index in range(node.childCount):
            visit(node.getChildAtIndex(index), depth + 1)

    visit(frame)
    return sorted(set(problems))


def check(app_path, sim, lay_out_kernel):
    work = tempfile.mkdtemp(prefix="vor-atspi-")
    home = os.path.join(work, "bench home")
    subprocess.run([lay_out_kernel, sim, home], check=True, stdout=subprocess.DEVNULL)
    server, display = start_x_server()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
               XDG_CONFIG_HOME=os.path.join(work, "config"))
    os.environ.update(DISPLAY=display)
    app = subprocess.Popen([app_path], cwd=home, env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    try:
        import pyatspi  # connects to the AT-SPI bus of this session

        def main_frame():
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                application = desktop.getChildAtIndex(index)
                if application is None or application.name != "vor-upgrade":
                    continue
                for child in range(application.childCount):
                    window = application.getChildAtIndex(child)
                    if window is not None and window.name.startswith("VOR Firmware Upgrade"):
                        return window
            return None

        frame = wait_for(main_frame, 60)
        if frame is None:
            print("FAIL: the main window never appeared on the AT-SPI bus (utility %s)" %
                  ("still runs" if app.poll() is None else "ended with %s" % app.returncode))
            return 1
        failures = []
        if frame.getRoleName() != "frame":
            failures.append("the main window's role is %s, not frame" % frame.getRoleName())
        found = []
        walk(frame, "", found)
        unnamed = [(path, role) for path, role, name in found if not name.strip()]
        for path, role in unnamed:
            failures.append("focusable %s without a name: %s" % (role, path))
        names = {name for _, _, name in found}
        for expected in ("A target MAC, byte 4", "Increase byte 4", "Upgrade log",
                         "Signal to noise ratio"):
            if expected not in names:
                failures.append("no focusable control named %r" % expected)
        # A combo box is spoken by its current item; its label comes through a relation.
        failures.extend(label_problems(frame))
        print("%d focusable controls read, %d without a name" % (len(found), len(unnamed)))
        if os.environ.get("VOR_ATSPI_VERBOSE"):
            for path, role, name in found:
                print("  %-14s %s" % (role, name))
        for line in failures:
            print("FAIL: " + line)
        return 1 if failures else 0
    finally:
        app.terminate()
        try:
            app.wait(10)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    if os.geteuid() != 0:
        skip("needs root, like the other end-to-end tests")
    for tool in ("Xvfb", "dbus-run-session"):
        if shutil.which(tool) is None:
            skip(tool + " is not installed")
    if not os.path.exists("/usr/share/dbus-1/services/org.a11y.Bus.service"):
        skip("the AT-SPI bus (at-spi2-core) is not installed")
    try:
        import gi  # noqa: F401  (pyatspi is imported once the session bus exists)
        import importlib.util
        if importlib.util.find_spec("pyatspi") is None:
            raise ImportError
    except ImportError:
        skip("python3-pyatspi is not installed")
    if os.environ.get("VOR_ATSPI_SESSION") != "1":
        # A session bus of our own, ended with this script: the AT-SPI bus is activated on it.
        env = dict(os.environ, VOR_ATSPI_SESSION="1")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("AT_SPI_BUS_ADDRESS", None)
        os.execvpe("dbus-run-session",
                   ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__)] +
                   sys.argv[1:], env)
    sys.exit(check(*sys.argv[1:]))


if __name__ == "__main__":
    main()
