#!/usr/bin/env python3
"""Turns the window definitions (Qt Designer .ui files) into the control table of the Windows
front end: one C++ source with a TWindowDef per window (wizard/win32/ControlTable.h), and beside it
a header with an enum per window that names each component's place in its table, so that code
finds components by names the compiler checks.

Usage: MakeControlTable.py OUTPUT.cpp OUTPUT.h UNIT1.ui UNIT2.ui

Every widget class and property the definitions use must be understood here; anything else stops
the build, so that the two front ends never silently disagree about a window.
"""

import os
import sys
import xml.etree.ElementTree as ElementTree

KINDS = {
    "QFrame": "Panel",
    "QPushButton": "Button",
    "QCheckBox": "CheckBox",
    "QComboBox": "ComboBox",
    "QProgressBar": "ProgressBar",
    "QGroupBox": "GroupBox",
    "QStatusBar": "StatusBar",
}

# Properties that say nothing to a Win32 control, or that the kind implies.
IGNORED = {
    "textFormat",         # labels always show plain text
    "tabChangesFocus",    # no text box takes Tab: the window lets none have it
    "autoDefault",        # a focused button takes Enter by itself
    "textInteractionFlags",  # a read-only Win32 text box shows its caret and selects by keys anyway
    "insertPolicy",       # typed port names are not added to the list
    "currentIndex",       # the port box starts empty
    "editable",           # the port box is always editable
    "frameShape",         # read below where it matters
    "value",              # progress bars start at their minimum
    "textVisible",        # Win32 progress bars show no text
    "sizeGripEnabled",    # the window cannot be resized
    "minimumSize",
    "maximumSize",
    "sizePolicy",
    "frameShadow",
}


class DefinitionError(Exception):
    pass


def cpp_string(text):
    """A C++ string literal for 8-bit text: printable ASCII as is, everything else escaped."""
    out = []
    for byte in text.encode("latin-1"):
        char = chr(byte)
        if char in '"\\':
            out.append("\\" + char)
        elif 32 <= byte < 127:
            out.append(char)
        else:
            out.append('\\%03o' % byte)
    return '"' + "".join(out) + '"'


def properties(widget):
    return {p.get("name"): p for p in widget.findall("property")}


def string_value(prop):
    node = prop.find("string")
    if node is None:
        raise DefinitionError("property %s is not a string" % prop.get("name"))
    return node.text or ""


def bool_value(prop):
    node = prop.find("bool")
    if node is None:
        raise DefinitionError("property %s is not a bool" % prop.get("name"))
    return node.text == "true"


def number_value(prop):
    return int(prop.find("number").text)


def rect_value(prop):
    rect = prop.find("rect")
    return tuple(int(rect.find(k).text) for k in ("x", "y", "width", "height"))


def font_value(prop):
    font = prop.find("font")
    family = font.find("family")
    size = font.find("pointsize")
    if family is None or size is None:
        raise DefinitionError("a font needs a family and a point size")
    return family.text, int(size.text)


def kind_of(widget, parent_kind):
    cls = widget.get("class")
    name = widget.get("name")
    props = properties(widget)
    if cls == "QLabel":
        if parent_kind == "StatusBar":
            return "StatusPanel"
        return "Picture" if "pixmap" in props else "Label"
    if cls == "QPlainTextEdit":
        # Designer names tell the two kinds of text box apart: MemoN and RichEditN.
        if name.startswith("Memo"):
            return "Memo"
        if name.startswith("RichEdit"):
            return "RichEdit"
        raise DefinitionError("text box %s is neither a MemoN nor a RichEditN" % name)
    if cls in KINDS:
        return KINDS[cls]
    raise DefinitionError("%s has the widget class %s, which the Windows front end does not know" % (name, cls))


class Control:
    def __init__(self, name, kind, parent):
        self.name = name
        self.kind = kind
        self.parent = parent
        self.rect = (0, 0, 0, 0)
        self.text = ""
        self.font = None
        self.tab_order = -1
        # Components that never take the focus are no tab stops, wherever the keyboard order
        # places them.
        self.takes_focus = kind not in ("Picture", "Label", "Panel", "GroupBox", "ProgressBar", "StatusBar")
        self.default = False
        self.visible = True
        self.enabled = True
        self.checked = False
        self.read_only = False
        self.border = kind == "RichEdit"
        self.scroll_bars = False
        self.word_wrap = kind in ("Memo", "RichEdit")
        self.parent_background = False
        self.auto_size = False
        self.centred = False
        self.picture = None
        self.transparent = False
        self.range = (0, 100)


def read_control(widget, control, window_height):
    props = properties(widget)
    for name, prop in props.items():
        if name in IGNORED:
            continue
        if name == "geometry":
            control.rect = rect_value(prop)
        elif name in ("text", "title", "plainText"):
            text = string_value(prop)
            control.text = "\r\n".join(text.split("\n")) if control.kind == "Memo" else text
        elif name == "font":
            control.font = font_value(prop)
        elif name == "visible":
            control.visible = bool_value(prop)
        elif name == "enabled":
            control.enabled = bool_value(prop)
        elif name == "checked":
            control.checked = bool_value(prop)
        elif name == "readOnly":
            control.read_only = bool_value(prop)
        elif name == "parentBackground":
            control.parent_background = bool_value(prop)
        elif name == "autoSize":
            control.auto_size = bool_value(prop)
        elif name == "alignment":
            value = prop.find("set").text
            control.centred = "AlignCenter" in value or "AlignHCenter" in value
        elif name == "pixmap":
            path = prop.find("pixmap").text
            control.picture = os.path.splitext(os.path.basename(path))[0].upper()
        elif name == "focusPolicy":
            control.takes_focus = not prop.find("enum").text.endswith("NoFocus")
        elif name == "default":
            control.default = bool_value(prop)
        elif name == "transparent":
            control.transparent = bool_value(prop)
        elif name == "minimum":
            control.range = (number_value(prop), control.range[1])
        elif name == "maximum":
            control.range = (control.range[0], number_value(prop))
        elif name == "lineWrapMode":
            control.word_wrap = prop.find("enum").text.endswith("WidgetWidth")
        elif name in ("verticalScrollBarPolicy", "horizontalScrollBarPolicy"):
            control.scroll_bars = not prop.find("enum").text.endswith("AlwaysOff")
        else:
            raise DefinitionError("%s has the property %s, which the Windows front end does not know"
                                  % (control.name, name))
    frame = props.get("frameShape")
    if frame is not None and control.kind in ("Memo", "RichEdit"):
        control.border = not frame.find("enum").text.endswith("NoFrame")
    if control.kind == "StatusBar":
        height = int(props["minimumSize"].find("size/height").text)
        control.rect = (0, window_height - height, 0, height)


def read_window(path):
    root = ElementTree.parse(path).getroot()
    top = root.find("widget")
    props = properties(top)
    window = {
        "name": top.get("name"),
        "caption": string_value(props["windowTitle"]),
        "dialog": top.get("class") == "QDialog",
        "size": rect_value(props["geometry"])[2:],
        "font": font_value(props["font"]),
        "controls": [],
        "panels": [],
    }
    width, height = window["size"]

    def walk(widget, parent_index, parent_kind):
        for child in widget.findall("widget"):
            kind = kind_of(child, parent_kind)
            if kind == "StatusPanel":
                child_props = properties(child)
                window["panels"].append((string_value(child_props["text"]),
                                         int(child_props["minimumSize"].find("size/width").text)))
                continue
            if child.get("class") == "QWidget":  # the main window's central area is its client area
                walk(child, parent_index, parent_kind)
                continue
            control = Control(child.get("name"), kind, parent_index)
            read_control(child, control, height)
            if kind == "StatusBar":
                control.rect = (0, control.rect[1], width, control.rect[3])
            window["controls"].append(control)
            walk(child, len(window["controls"]) - 1, kind)

    for child in top.findall("widget"):
        if child.get("class") == "QWidget":
            walk(child, -1, None)
        else:
            kind = kind_of(child, None)
            control = Control(child.get("name"), kind, -1)
            read_control(child, control, height)
            if kind == "StatusBar":
                control.rect = (0, control.rect[1], width, control.rect[3])
            window["controls"].append(control)
            walk(child, len(window["controls"]) - 1, kind)

    names = [c.name for c in window["controls"]]
    tabstops = root.find("tabstops")
    if tabstops is not None:
        for order, stop in enumerate(tabstops.findall("tabstop")):
            if stop.text not in names:
                raise DefinitionError("the keyboard order names %s, which is not a component" % stop.text)
            control = window["controls"][names.index(stop.text)]
            if control.takes_focus:
                control.tab_order = order
    return window


def cpp_bool(value):
    return "true" if value else "false"


def cpp_font(font):
    if font is None:
        return "{nullptr, 0}"
    return "{%s, %d}" % (cpp_string(font[0]), font[1])


def write_window(out, variable, window):
    prefix = window["name"]
    out.append("const TControlDef %sControls[] = {" % prefix)
    for c in window["controls"]:
        out.append("    {%s, TControlKind::%s, %d, %d, %d, %d, %d," % (
            cpp_string(c.name), c.kind, c.parent, *c.rect))
        out.append("     %s," % cpp_string(c.text))
        out.append("     %s, %d, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %d, %d, %s}," % (
            cpp_font(c.font), c.tab_order, cpp_bool(c.visible), cpp_bool(c.enabled), cpp_bool(c.checked),
            cpp_bool(c.read_only), cpp_bool(c.border), cpp_bool(c.scroll_bars), cpp_bool(c.word_wrap),
            cpp_bool(c.parent_background), cpp_bool(c.auto_size), cpp_bool(c.centred),
            cpp_string(c.picture) if c.picture else "nullptr", cpp_bool(c.transparent), c.range[0], c.range[1],
            cpp_bool(c.default)))
    out.append("};")
    if window["panels"]:
        out.append("const TStatusPanelDef %sStatusPanels[] = {" % prefix)
        for text, width in window["panels"]:
            out.append("    {%s, %d}," % (cpp_string(text), width))
        out.append("};")
        panels, count = "%sStatusPanels" % prefix, len(window["panels"])
    else:
        panels, count = "nullptr", 0
    return ["const TWindowDef %s = {%s, %s, %s, %d, %d, %s," % (
        variable, cpp_string(window["name"]), cpp_string(window["caption"]), cpp_bool(window["dialog"]),
        window["size"][0], window["size"][1], cpp_font(window["font"])),
        "    %sControls, %d, %s, %d};" % (prefix, len(window["controls"]), panels, count)]


def write_ids(window):
    """The window's enum: TForm1Control::Label1 is Label1's index in TForm1's table."""
    out = ["enum class %sControl : int {" % window["name"]]
    for index, c in enumerate(window["controls"]):
        out.append("    %s = %d," % (c.name, index))
    out.append("};")
    out.append("inline const TWindowDef& DefinitionOf(%sControl) { return %s; }" % (window["name"], window["variable"]))
    return out


def write_if_changed(output, text):
    # Unchanged output keeps its time stamp, so that nothing is rebuilt for nothing.
    if os.path.exists(output):
        with open(output, encoding="latin-1") as existing:
            if existing.read() == text:
                return
    with open(output, "w", encoding="latin-1", newline="\n") as generated:
        generated.write(text)


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    output, ids_output, unit1, unit2 = argv[1:]
    try:
        windows = [("Form1Definition", read_window(unit1)), ("Form2Definition", read_window(unit2))]
    except (DefinitionError, ElementTree.ParseError, AttributeError, KeyError, ValueError) as error:
        sys.exit("MakeControlTable: %s" % error)
    out = ["// Generated by wizard/win32/MakeControlTable.py from the window definitions; do not edit.",
           '#include "wizard/win32/ControlTable.h"', "", "namespace {"]
    definitions = []
    for variable, window in windows:
        definitions += write_window(out, variable, window)
    out += ["}  // namespace", ""] + definitions
    write_if_changed(output, "\n".join(out) + "\n")

    ids = ["// Generated by wizard/win32/MakeControlTable.py from the window definitions; do not edit.",
           "// Each window's components by their designer names, as indexes into the window's control table.",
           "#pragma once", "", '#include "wizard/win32/ControlTable.h"']
    for variable, window in windows:
        window["variable"] = variable
        ids += [""] + write_ids(window)
    write_if_changed(ids_output, "\n".join(ids) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
