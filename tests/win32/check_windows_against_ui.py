#!/usr/bin/env python3
"""Holds the Windows wizard's windows, as the system reports them (win32_window_dump, run under
Wine), against the window definitions: every component of Unit1.ui and Unit2.ui with its kind,
parent, place, text (trailing blanks included), font, settings and keyboard order; the windows'
captions, client sizes, borders and place on the screen.

Usage: check_windows_against_ui.py UNIT1.ui UNIT2.ui COMMAND [ARGUMENT...]
COMMAND prints the dump (e.g. wine win32_window_dump.exe). Prints every difference; exits 1 if
there is one, 77 (skipped) without an X display.
"""

import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

# The Win32 window class for each kind of component.
CLASSES = {
    "QFrame": "KavrinPanel",
    "QGroupBox": "KavrinPanel",
    "QPushButton": "Button",
    "QCheckBox": "Button",
    "QComboBox": "ComboBox",
    "QProgressBar": "msctls_progress32",
    "QStatusBar": "msctls_statusbar32",
    "QLabel": "Static",
}
RICH_EDIT_CLASSES = ("RICHEDIT50W", "RichEdit20W")
PAGE_PLACE = (152, 40)      # where the creation handler puts every page
PIXELS_PER_POINT = 96 / 72  # the definitions were made at 96 dpi
MOST_PIXELS_SMALLER = 3     # a wider stand-in face may make the window's font this much smaller


def props(widget):
    return {p.get("name"): p for p in widget.findall("property")}


def text_of(prop):
    return prop.find("string").text or ""


def flag(p, name, default):
    return p[name].find("bool").text == "true" if name in p else default


def enum(p, name):
    return p[name].find("enum").text if name in p else ""


def font_height(prop):
    return -round(int(prop.find("font/pointsize").text) * PIXELS_PER_POINT)


def expected_components(root):
    """Name -> (class name, parent, widget, properties), in the definition's order."""
    found = {}

    def walk(widget, parent):
        for child in widget.findall("widget"):
            cls = child.get("class")
            if cls == "QWidget":
                walk(child, parent)
                continue
            if parent is not None and found.get(parent, (None,))[0] == "QStatusBar":
                continue  # the status bar's sections
            found[child.get("name")] = (cls, parent, child, props(child))
            walk(child, child.get("name"))

    walk(root.find("widget"), None)
    return found


def check_window(name, ui_path, shown, problems):
    root = ElementTree.parse(ui_path).getroot()
    top = root.find("widget")
    p = props(top)

    def problem(what):
        problems.append("%s: %s" % (name, what))

    geometry = p["geometry"].find("rect")
    client = [int(geometry.find("width").text), int(geometry.find("height").text)]
    if shown["caption"] != text_of(p["windowTitle"]):
        problem("caption %r, defined %r" % (shown["caption"], text_of(p["windowTitle"])))
    if shown["client"] != client:
        problem("client area %s, defined %s" % (shown["client"], client))
    if shown["sizable"]:
        problem("the border can be dragged; it must be fixed")
    if not shown["centred"]:
        problem("not centred on the screen")
    dialog = top.get("class") == "QDialog"
    if dialog and shown["system_menu"]:
        problem("a dialog border has no title-bar buttons")
    if not dialog and not (shown["system_menu"] and shown["minimize"] and shown["maximize"]):
        problem("the title bar lacks the system menu, minimize or maximize")
    components = expected_components(root)
    by_name = {c["name"]: c for c in shown["components"]}
    # The window's font: that of every component without a font of its own.
    window_font = p["font"].find("font/family").text
    defined_height = font_height(p["font"])
    base = next((by_name[n]["font"] for n, (_, _, _, cp) in components.items()
                 if n in by_name and "font" not in cp and by_name[n]["font"] is not None), None)
    if base is None or base["face"] != window_font or \
            not defined_height <= base["height"] <= defined_height + MOST_PIXELS_SMALLER:
        problem("window font %s, defined %r height %d" % (base, window_font, defined_height))
    if list(by_name) != list(components):
        problem("components %s, defined %s" % (list(by_name), list(components)))
    for cname, (cls, parent, widget, cp) in components.items():
        c = by_name.get(cname)
        if c is None:
            continue

        def wrong(what, got, want):
            problem("%s %s is %r, defined %r" % (cname, what, got, want))

        if cls == "QPlainTextEdit":
            want_class = ("Edit",) if cname.startswith("Memo") else RICH_EDIT_CLASSES
        else:
            want_class = (CLASSES[cls],)
        if c["class"].lower() not in [w.lower() for w in want_class]:
            wrong("class", c["class"], want_class)
        if c["parent"] != (parent or "window"):
            wrong("parent", c["parent"], parent or "window")

        # Place: pages stand where the creation handler put them; labels that size themselves keep
        # their corner; a drop-down box's height is the system's; the status bar fills the bottom.
        if "geometry" in cp:
            r = cp["geometry"].find("rect")
            want = [int(r.find(k).text) for k in ("x", "y", "width", "height")]
            if cls == "QFrame":
                want[0:2] = PAGE_PLACE
            got = c["place"]
            compared = 2 if flag(cp, "autoSize", False) else 3 if cls == "QComboBox" else 4
            if got[:compared] != want[:compared]:
                wrong("place", got[:compared], want[:compared])
        if cls == "QStatusBar":
            height = int(cp["minimumSize"].find("size/height").text)
            bottom = c["place"][1] + c["place"][3]
            if c["place"][0] != 0 or c["place"][2] != client[0] or bottom != client[1] or c["place"][3] < height:
                wrong("place", c["place"], "the bottom %d pixels or more of the window" % height)
            sections = [(text_of(props(s)["text"]), int(props(s)["minimumSize"].find("size/width").text))
                        for s in widget.findall("widget")]
            got_sections = [(s["text"], s["right"]) for s in c["sections"]]
            want_sections = [(text, width if i + 1 < len(sections) else -1) for i, (text, width) in
                             enumerate(sections)]
            if got_sections != want_sections:
                wrong("sections", got_sections, want_sections)

        for text_prop in ("text", "title", "plainText"):
            if text_prop in cp:
                want = text_of(cp[text_prop])
                if cls == "QPlainTextEdit":
                    want = want.replace("\n", "\r\n")
                if c["text"] != want:
                    wrong("text", c["text"], want)

        if "font" in cp:
            want_font = {"face": cp["font"].find("font/family").text, "height": font_height(cp["font"])}
            if c["font"] != want_font:
                wrong("font", c["font"], want_font)
        elif c["font"] is not None and c["font"] != base:
            wrong("font", c["font"], base)

        visible = flag(cp, "visible", True)
        if cls == "QFrame":
            visible = cname == "Panel1"  # page 1 at start
        if c["visible"] != visible:
            wrong("visibility", c["visible"], visible)
        enabled = flag(cp, "enabled", True) and cname != "Button1"  # no Back on page 1
        if c["enabled"] != enabled:
            wrong("enabled state", c["enabled"], enabled)
        if cls == "QCheckBox" and c["checked"] != flag(cp, "checked", False):
            wrong("check", c["checked"], flag(cp, "checked", False))
        if cls == "QPlainTextEdit":
            if c["read_only"] != flag(cp, "readOnly", False):
                wrong("read-only setting", c["read_only"], flag(cp, "readOnly", False))
            border = not enum(cp, "frameShape").endswith("NoFrame")
            if c["border"] != border:
                wrong("border", c["border"], border)
            policy = enum(cp, "verticalScrollBarPolicy")
            scrolling = policy != "" and not policy.endswith("AlwaysOff")
            no_wrap = enum(cp, "lineWrapMode").endswith("NoWrap")
            # A rich-edit box shows the scroll bars it has when there is something to scroll: the
            # vertical one when its lines do not fit; a wrapping box never needs the horizontal one.
            line_height = abs((c["font"] or base)["height"]) + 2
            overflows = c["lines"] * line_height > c["room"]
            if c["vscroll"] != (scrolling and overflows):
                wrong("vertical scroll bar", c["vscroll"], scrolling and overflows)
            if c["hscroll"] and not (scrolling and no_wrap):
                wrong("horizontal scroll bar", c["hscroll"], False)
        if cls == "QComboBox":
            ports = ["COM%d" % n for n in range(1, 33)]
            if c["items"] != ports or c["text"] != "":
                wrong("items and text", (c["items"], c["text"]), (ports, ""))
        if cls == "QProgressBar":
            want_range = [int(cp["minimum"].find("number").text), int(cp["maximum"].find("number").text)]
            if c["range"] != want_range:
                wrong("range", c["range"], want_range)

    stops = [t.text for t in root.findall("tabstops/tabstop")]
    if shown["keyboard_order"] != stops:
        problem("keyboard order %s, defined %s" % (shown["keyboard_order"], stops))


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    if not os.environ.get("DISPLAY"):
        print("no X display: the windows need one (scripts/test-windows-gui.sh starts its own)")
        return 77
    run = subprocess.run(argv[3:], stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if run.returncode != 0:
        print("the dump failed with status %d: %s" % (run.returncode, run.stderr.decode("latin-1")))
        return 1
    shown = json.loads(run.stdout.decode("latin-1"))
    problems = []
    check_window("TForm1", argv[1], shown["TForm1"], problems)
    check_window("TForm2", argv[2], shown["TForm2"], problems)
    for problem in problems:
        print(problem)
    print("%d difference(s) between the windows and their definitions" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
