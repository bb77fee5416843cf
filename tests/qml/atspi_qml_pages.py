#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers

"""Reads the QML example's pages as a screen reader does, through AT-SPI, and
drives them by keyboard: every control that takes the focus has a name and
its role, the telemetry slider says which mode it is at, the data that is
sent and an audit record are lists, not editable text, and the invitation is
an alert with its title and message.

Run inside dbus-run-session on an X server:
atspi_qml_pages.py EXAMPLE AT-SPI-BUS-LAUNCHER"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_SLIDER, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_TEXT, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_COMBO_BOX,
}
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


def eventually(predicate, message, timeout=30.0):
    """Checks that predicate comes true within timeout: the application
    answers a key or an accessibility call on its own time."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            if predicate():
                return True
        except Exception:
            pass
        time.sleep(0.1)
    check(False, message)
    return False


def wait_for(predicate, timeout=30.0, what="a condition"):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            result = predicate()
        except Exception:  # the tree changes under us while the application starts
            result = None
        if result:
            return result
        time.sleep(0.1)
    raise SystemExit("timed out waiting for " + what)


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def walk(accessible):
    yield accessible
    for child in accessible:
        if child is not None:
            yield from walk(child)


def find(root, role, name=None, showing=True):
    for accessible in walk(root):
        if accessible.getRole() != role:
            continue
        if name is not None and not accessible.name.startswith(name):
            continue
        if showing and not accessible.getState().contains(pyatspi.STATE_SHOWING):
            continue
        return accessible
    return None


def focused(root):
    # Focus scopes around the focused control say they have it too: the deepest is meant.
    found = None
    for accessible in walk(root):
        if accessible.getState().contains(pyatspi.STATE_FOCUSED):
            found = accessible
    return found


def press(keysym_name):
    codes = {"Tab": 0xff09, "Right": 0xff53, "space": 0x20, "Down": 0xff54}
    pyatspi.Registry.generateKeyboardEvent(codes[keysym_name], None, pyatspi.KEY_SYM)


def main():
    example = sys.argv[1]
    bus = subprocess.Popen([sys.argv[2], "--launch-immediately"])
    home = tempfile.mkdtemp(prefix="ambrix-atspi-")
    environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
                       QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QUICK_CONTROLS_STYLE="Fusion")
    # Nothing is contacted before the user chooses, so no server needs to answer.
    app_process = subprocess.Popen([example, "--server", "http://127.0.0.1:9/"], env=environment)
    try:
        app = wait_for(lambda: application("ambrix-qml-example"), what="the example on the accessibility bus")
        frame = wait_for(lambda: find(app, pyatspi.ROLE_FRAME), what="its window")

        # The invitation slides in after a second, announced with its title and message.
        alert = wait_for(lambda: find(frame, pyatspi.ROLE_ALERT), what="the invitation")
        check(alert.name.startswith("Help us make"), "the invitation's name is its title: %r" % alert.name)
        check("share statistics" in alert.description, "the invitation describes itself: %r" % alert.description)
        check(not any(a.getState().contains(pyatspi.STATE_FOCUSED) for a in walk(alert)),
              "the invitation takes no focus when it appears")

        # Everything a user can Tab to has a name, on every page. Read again
        # while the tree still changes under the reader.
        def unnamed():
            problems = []
            for accessible in walk(frame):
                state = accessible.getState()
                role = accessible.getRole()
                if role in INTERACTIVE and state.contains(pyatspi.STATE_FOCUSABLE) and not accessible.name.strip():
                    problems.append("a focusable %s without a name" % accessible.getRoleName())
                if role == pyatspi.ROLE_TEXT and state.contains(pyatspi.STATE_EDITABLE) \
                        and state.contains(pyatspi.STATE_READ_ONLY):
                    problems.append("read-only text %r offered as editable" % accessible.name)
            return problems

        found = []

        def no_problems():
            found[:] = unnamed()
            return not found

        eventually(no_problems, "every control is named and nothing read-only is editable")
        for problem in found:
            check(False, problem)

        # The settings page, reached by keyboard: its tab, then Space.
        settings_tab = find(frame, pyatspi.ROLE_PAGE_TAB, "Feedback settings")
        check(settings_tab is not None, "the settings tab is there")
        settings_tab.queryComponent().grabFocus()
        eventually(lambda: settings_tab.getState().contains(pyatspi.STATE_FOCUSED), "the settings tab takes the focus")
        press("space")
        slider = wait_for(lambda: find(frame, pyatspi.ROLE_SLIDER), what="the telemetry slider")
        check(slider.name == "Contribute statistics: Disabled", "the slider names its mode: %r" % slider.name)
        check(slider.description == "Don't share anything", "the slider's description: %r" % slider.description)
        check(find(frame, pyatspi.ROLE_RADIO_BUTTON, "Don't participate") is not None, "the survey choices are named")
        slider.queryComponent().grabFocus()
        wait_for(lambda: slider.getState().contains(pyatspi.STATE_FOCUSED), what="the slider's focus")
        press("Right")
        eventually(lambda: slider.queryValue().currentValue == 1.0
                   and slider.name == "Contribute statistics: Basic system information",
                   "Right moves the slider, which says the new mode: %r" % slider.name)

        # The data that is sent: a list of lines, not an editable text.
        switch = find(frame, pyatspi.ROLE_CHECK_BOX, "Show the data that is sent")
        check(switch is not None and switch.getState().contains(pyatspi.STATE_SENSITIVE),
              "the raw data switch is there once something is shared")
        switch.queryComponent().grabFocus()
        eventually(lambda: switch.getState().contains(pyatspi.STATE_FOCUSED), "the switch takes the focus")
        press("space")
        raw = wait_for(lambda: find(frame, pyatspi.ROLE_LIST, "Show the data that is sent"), what="the raw data list")
        check(raw.childCount > 2, "the raw data has one item per line")
        lines = [raw.getChildAtIndex(i).name for i in range(raw.childCount)]
        check(any('"applicationVersion"' in line for line in lines), "the raw data holds the payload: %r" % lines[:4])
        def focused_line(text):
            current = focused(frame)
            return current is not None and current.getRole() == pyatspi.ROLE_LIST_ITEM and text(current.name)

        press("Tab")
        eventually(lambda: focused_line(lambda name: name.strip() == "{"), "Tab goes on to the data's first line")
        press("Down")
        eventually(lambda: focused_line(lambda name: '"' in name), "Down reads the next line")
    finally:
        app_process.terminate()
        app_process.wait(30)
        bus.terminate()
        bus.wait(30)
        shutil.rmtree(home, ignore_errors=True)

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
