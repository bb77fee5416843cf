#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers
#
# Reads a running application through the AT-SPI bus, as a screen reader does,
# and prints what it found as JSON on standard output:
#   atspiprobe.py start           starts the bus's registry, which applications
#                                 must find running to be listed
#   atspiprobe.py tree PID        the whole accessibility tree of the process
#   atspiprobe.py events PID      prints "ready", then one JSON line for every
#                                 showing, focus, name or value event of the
#                                 process until standard input closes
# tst_accessibility runs it against its own process.

import json
import sys
import threading
import time

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def states(node):
    names = []
    state_set = node.getState()
    for state in ("showing", "visible", "focusable", "focused", "enabled", "editable", "sensitive", "checked",
                  "multi_line", "read_only"):
        if state_set.contains(getattr(pyatspi, "STATE_" + state.upper())):
            names.append(state)
    return names


def relations(node):
    found = []
    for relation in node.getRelationSet():
        name = pyatspi.relationToString(relation.getRelationType()) if hasattr(pyatspi, "relationToString") \
            else str(relation.getRelationType())
        targets = []
        for index in range(relation.getNTargets()):
            target = relation.getTarget(index)
            targets.append(target.name if target is not None else None)
        found.append({"type": str(relation.getRelationType()).split(".")[-1].split(" ")[0], "targets": targets})
    return found


def describe(node, depth=0):
    entry = {
        "role": node.getRoleName(),
        "name": node.name,
        "description": node.description,
        "states": states(node),
        "relations": relations(node),
        "interfaces": sorted(node.get_interfaces()),
    }
    try:
        attributes = node.getAttributes()
        if attributes:
            entry["attributes"] = list(attributes)
    except Exception:
        pass
    if "Value" in entry["interfaces"]:
        value = node.queryValue()
        entry["value"] = {"current": value.currentValue, "minimum": value.minimumValue,
                          "maximum": value.maximumValue}
        try:
            entry["value"]["text"] = node.get_value_iface().get_text()
        except Exception:
            pass
    if "Text" in entry["interfaces"]:
        text = node.queryText()
        entry["text"] = text.getText(0, -1)
    if "Hypertext" in entry["interfaces"]:
        entry["links"] = node.queryHypertext().getNLinks()
    if "Component" in entry["interfaces"]:
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        entry["extents"] = [extents.x, extents.y, extents.width, extents.height]
    if depth < 40:
        children = []
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                children.append(describe(child, depth + 1))
        entry["children"] = children
    return entry


def tree(pid):
    # The application registers itself a moment after its first window shows.
    app = None
    for _ in range(50):
        app = application(pid)
        if app is not None and app.childCount > 0:
            break
        time.sleep(0.2)
    if app is None:
        print(json.dumps({"error": "no application with process id %d on the AT-SPI bus" % pid}))
        return 1
    print(json.dumps(describe(app)))
    return 0


def events(pid):
    def report(event):
        try:
            source = event.source
            if source.get_process_id() != pid:
                return
            print(json.dumps({"type": event.type, "detail1": event.detail1, "role": source.getRoleName(),
                              "name": source.name, "description": source.description,
                              "data": event.any_data if isinstance(event.any_data, (str, int, float)) else None}),
                  flush=True)
        except Exception as error:
            print(json.dumps({"type": event.type, "error": str(error)}), flush=True)

    for kind in ("object:state-changed:showing", "object:state-changed:focused", "object:property-change:accessible-name",
                 "object:property-change:accessible-description", "object:value-changed"):
        pyatspi.Registry.registerEventListener(report, kind)

    def wait_for_stdin():
        sys.stdin.read()
        pyatspi.Registry.stop()

    threading.Thread(target=wait_for_stdin, daemon=True).start()
    print("ready", flush=True)
    pyatspi.Registry.start()
    return 0


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "start":
        print(pyatspi.Registry.getDesktop(0).childCount)
        return 0
    if len(sys.argv) != 3 or sys.argv[1] not in ("tree", "events"):
        print("usage: atspiprobe.py start | tree PID | events PID", file=sys.stderr)
        return 2
    pid = int(sys.argv[2])
    return tree(pid) if sys.argv[1] == "tree" else events(pid)


if __name__ == "__main__":
    sys.exit(main())
