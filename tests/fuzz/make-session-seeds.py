#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_session (tests/fuzz/corpus/fuzz_session/):
every example session of examples/ with its mesh carried as text, and the
catalogue sweep's stroke for every tool in an orthographic view with the
mesh's own selection and in a perspective view with everything selected,
plus Translate's operations and pressed buttons. The input format is the
one fuzz_session.cpp's head describes. Inputs the fuzzer once failed on are
kept beside them as finding_<what>.

Run from anywhere: python3 tests/fuzz/make-session-seeds.py
"""
import json
import os
import re
import struct
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "tests", "fuzz", "corpus", "fuzz_session")

# Operation codes.
PRESS, DRAG, NUDGE, BURST, RELEASE, RELEASE_HERE, EVENT, SET_LABEL, SET_CONTROL, POPUP, DROP, ACTIVATE, HELP, \
    SELECT, THUMBNAIL, VIEW = range(16)
SAME_TOOL = 0xFF
KEEP_FLAGS = 0xFF
MESH_TEXT = 0xF8
VIEW_KINDS = {"front": 0, "top": 1, "side": 2, "perspective": 3}
FLAG_NAMES = {"constrain": 1, "alternate": 2, "modifier": 4}
HOST_FLAGS = {0x01: 1, 0x08: 2, 0x80: 4}  # VH_EVF_* to input flag bits
SWEEP_WIDTH, SWEEP_HEIGHT = 320, 240


def tool_rows():
    """User names in the per-tool facts table's order."""
    text = open(os.path.join(ROOT, "tests", "support", "tool_facts.cpp")).read()
    return re.findall(r'\.userName = "([^"]+)"', text)


def catalogue_names():
    text = open(os.path.join(ROOT, "tests", "support", "catalogue.cpp")).read()
    body = text[text.index("meshCatalogue()"):]
    return re.findall(r'^\s*\{"(\w+)", ', body, re.M)


def side(pixels):
    if pixels < 16 or (pixels - 16) % 4 or (pixels - 16) // 4 > 255:
        sys.exit("image side %d is not 16 + 4 * byte" % pixels)
    return (pixels - 16) // 4


def xy(x, y):
    return struct.pack("<hh", x, y)


def text(s):
    return s.encode("utf-8") + b"\0"


def framed_view(kind, width, height):
    return bytes([VIEW_KINDS[kind], side(width), side(height), 0, 0, 0])


def given_view(v):
    kind = v["type"]
    width, height = v.get("size", [640, 480])
    out = bytes([VIEW_KINDS[kind] | 4, side(width), side(height)])
    if kind == "perspective":
        values = v["camera"] + v["target"] + v.get("up", [0, 1, 0]) + [v.get("fov", 45)]
    else:
        values = v.get("centre", [0, 0, 0]) + [v.get("scale", 0.01)]
    return out + b"".join(struct.pack("<d", float(x)) for x in values)


def flag_bits(flags):
    if isinstance(flags, int):
        return sum(bit for host, bit in HOST_FLAGS.items() if flags & host)
    return sum(FLAG_NAMES[f] for f in flags)


def example_seed(path, tools):
    script = json.load(open(path))
    folder = os.path.dirname(path)
    meshes = script.get("meshes", [])
    if len(meshes) != 1:
        return None
    mesh = meshes[0]
    name = mesh if isinstance(mesh, str) else mesh.get("file")
    if not name:
        return None
    body = open(os.path.join(folder, name), "rb").read()
    if len(body) > 16384:
        return None
    bits = 0
    if script.get("selection") == "all":
        bits |= 1
    if script.get("selection") == "none":
        bits |= 2
    if script.get("symmetry"):
        bits |= 4
    if script.get("language") == "ja":
        bits |= 8
    if script.get("build") == 3210:
        bits |= 16
    if script.get("background") == [2]:
        bits |= 32
    seed = bytes([tools.index(script["tool"]), MESH_TEXT]) + struct.pack("<H", len(body)) + body + bytes([bits])
    seed += given_view(script["view"])
    selection = script.get("selection")
    if isinstance(selection, dict):
        for index in selection.get("points", []):
            seed += bytes([SELECT, 0]) + struct.pack("<H", index)
        for index in selection.get("polygons", []):
            seed += bytes([SELECT, 1]) + struct.pack("<H", index)
        seed += bytes([ACTIVATE, SAME_TOOL])
    for label, value in script.get("panel", {}).items():
        seed += bytes([SET_LABEL]) + text(label) + text(str(value))
    x, y = 0, 0
    for e in script["events"]:
        if "press" in e:
            x, y = e["press"]
            seed += bytes([PRESS]) + xy(x, y) + bytes([flag_bits(e.get("flags", []))])
        elif "drag" in e:
            for x, y in e["drag"]:
                seed += bytes([DRAG]) + xy(x, y) + bytes([KEEP_FLAGS])
        elif "burst" in e:
            steps = e["burst"]
            seed += bytes([BURST, len(steps) - 1])
            for nx, ny in steps:
                seed += struct.pack("<bb", nx - x, ny - y)
                x, y = nx, ny
        elif "release" in e:
            x, y = e["release"]
            seed += bytes([RELEASE]) + xy(x, y) + bytes([KEEP_FLAGS])
        elif "event" in e:
            seed += bytes([EVENT]) + struct.pack("<b", e["event"])
        elif "drop" in e:
            seed += bytes([DROP])
    return seed


def sweep_stroke(press_flags=0):
    cx, cy = SWEEP_WIDTH // 2, SWEEP_HEIGHT // 2
    out = bytes([PRESS]) + xy(cx + 3, cy + 2) + bytes([press_flags])
    for step in range(1, 5):
        out += bytes([DRAG]) + xy(cx + 3 + step * SWEEP_WIDTH * 4 // 10 // 4, cy + 2 + step) + bytes([KEEP_FLAGS])
    for step in range(1, 9):
        out += bytes([DRAG]) + xy(cx + 3 + SWEEP_WIDTH * 4 // 10 - step * SWEEP_WIDTH * 8 // 10 // 8,
                                  cy + 6 - step * 3) + bytes([KEEP_FLAGS])
    return out + bytes([RELEASE_HERE])


def main():
    tools = tool_rows()
    meshes = catalogue_names()
    seeds = {}
    for entry in sorted(os.listdir(os.path.join(ROOT, "examples"))):
        if entry.endswith("-session.json"):
            seed = example_seed(os.path.join(ROOT, "examples", entry), tools)
            if seed:
                seeds["example_" + entry[:-len("-session.json")]] = seed
    # Every tool in both sweep views, the meshes taken in turn.
    for t, tool in enumerate(tools):
        short = re.sub(r"[^A-Za-z0-9]", "", tool).replace("VRK", "", 1)
        for v, (view, select) in enumerate((("top", 0), ("perspective", 1))):
            m = (2 * t + v) % len(meshes)
            seed = bytes([t, m, select]) + framed_view(view, SWEEP_WIDTH, SWEEP_HEIGHT) + sweep_stroke() + bytes([DROP])
            seeds["sweep_%s_%s_%s" % (short, meshes[m], view)] = seed
    translate = tools.index("VRK Translate")
    variants = [("Rotate", "Rotate", 0), ("Size", "Size", 0), ("Stretch", "Stretch", 0),
                ("StretchConstrained", "Stretch", 1), ("Clone", "Clone", 0), ("Delete", "Delete", 0),
                ("AlternateRotate", "Move", 2), ("AlternateDelete", "Clone", 2), ("ModifierClone", "Move", 4)]
    for i, (name, operation, flags) in enumerate(variants):
        m = (5 * i + 3) % len(meshes)
        seed = bytes([translate, m, 1]) + framed_view("perspective" if i % 2 else "top", SWEEP_WIDTH, SWEEP_HEIGHT)
        seed += bytes([SET_LABEL]) + text("Operation") + text(operation)
        seed += sweep_stroke(flags) + sweep_stroke() + bytes([DROP])
        seeds["sweep_Translate%s_%s" % (name, meshes[m])] = seed
    os.makedirs(OUT, exist_ok=True)
    # Findings (finding_*) stay; the generated seeds are written afresh.
    for old in os.listdir(OUT):
        if old.startswith(("example_", "sweep_")):
            os.remove(os.path.join(OUT, old))
    for name, seed in sorted(seeds.items()):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(seed)
    print("%d seeds in %s" % (len(seeds), os.path.relpath(OUT, ROOT)))


if __name__ == "__main__":
    main()
