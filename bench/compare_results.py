#!/usr/bin/env python3
"""Plays one corpus of generated tool sessions through two builds of the stand-in host and
compares what they leave, byte for byte: the result mesh (written as a JSON mesh, which keeps
every position and vertex-map value exactly) and the transcript.

Speed work must not change what a tool computes; run this before landing it:

    python3 bench/compare_results.py BUILD_BEFORE BUILD_AFTER [--tool SUBSTRING ...]
                                     [--per-tool N] [--seed S] [--work DIR] [--mesh-only]

BUILD_* are build folders (each holds host/cli/varnock-host and the module it loads), e.g. a
Release build of main and one of the branch under test. The corpus is the same for the same seed:
for every tool, variants of its example sessions (moved, jittered, other panel choices, the
stroke played a second time on kept memory) and random sessions over generated meshes (an open
grid with UVs and edge weights, a grid of triangles and quads, a closed ball of quads, an open
tube; for the tools of ODD_MESH_TOOLS also a grid of every kind of polygon side), pressed where
the mesh is, with and without the alternate, modifier and constrain flags; for the tools that
mirror their strokes, sessions with the host's symmetry mode on.
Each session runs with fresh settings. Exit status 0 when every session gave identical files
in both builds, 1 otherwise (the first differences are listed), 2 on a usage error.
"""
import argparse, json, math, os, random, shutil, subprocess, sys

ROOT = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
EXAMPLES = os.path.join(ROOT, "examples")
SIZE = [400, 300]

# ---------------------------------------------------------------------------- generated meshes

def jsonMesh(layers, vmaps=()):
    return {"format": "varnock-mesh", "version": 1, "surfaces": ["Default"],
            "vmaps": [{"type": t, "name": n, "dimension": d} for t, n, d in vmaps], "layers": layers}

def gridMesh(n, triangles, rnd):
    """An open n x n grid in the XZ plane with gentle heights, a UV map and a few edge weights;
    with triangles, every other cell is split into two triangles."""
    pts, pols = [], []
    for j in range(n + 1):
        for i in range(n + 1):
            y = 0.15 * math.sin(0.9 * i) * math.cos(0.7 * j) + rnd.uniform(-0.02, 0.02)
            pts.append({"position": [i * 0.25, round(y, 6), j * 0.25], "values": {"TXUV:UV": [i / n, j / n]}})
    for j in range(n):
        for i in range(n):
            a = j * (n + 1) + i
            q = [a, a + n + 1, a + n + 2, a + 1]
            if triangles and (i + j) % 2 == 0:
                pols.append({"points": [q[0], q[1], q[2]]})
                pols.append({"points": [q[0], q[2], q[3]]})
            else:
                p = {"points": q}
                if (i + 2 * j) % 7 == 0:
                    p["values"] = {"WGHT:Edge Weight": [[0.5], [0.25], None, None]}
                pols.append(p)
    return jsonMesh([{"layer": 1, "name": "grid", "points": pts, "polygons": pols}],
                    [("TXUV", "UV", 2), ("WGHT", "Edge Weight", 1)])

def ballMesh(k):
    """A closed ball of quads: a cube of k x k quads a side pushed onto the unit sphere."""
    index, pts, pols = {}, [], []
    def point(v):
        key = tuple(round(c, 9) for c in v)
        if key not in index:
            l = math.sqrt(sum(c * c for c in v))
            index[key] = len(pts)
            pts.append({"position": [round(c / l, 9) for c in v]})
        return index[key]
    for axis in range(3):
        for sign in (-1, 1):
            for j in range(k):
                for i in range(k):
                    quad = []
                    for di, dj in ((0, 0), (1, 0), (1, 1), (0, 1)):
                        u, w = -1 + 2 * (i + di) / k, -1 + 2 * (j + dj) / k
                        v = [0.0, 0.0, 0.0]
                        v[axis] = sign
                        v[(axis + 1) % 3] = u
                        v[(axis + 2) % 3] = w
                        quad.append(point(v))
                    if sign < 0:
                        quad.reverse()
                    pols.append({"points": quad})
    return jsonMesh([{"layer": 1, "name": "ball", "points": pts, "polygons": pols}])

def tubeMesh(around, rows):
    """An open tube of quads round the Y axis, radius 1, rows of height 0.5, with a UV map."""
    pts, pols = [], []
    for j in range(rows + 1):
        for i in range(around):
            t = 2 * math.pi * i / around
            pts.append({"position": [round(math.cos(t), 9), 0.5 * j, round(math.sin(t), 9)],
                        "values": {"TXUV:UV": [i / around, j / rows]}})
    for j in range(rows):
        for i in range(around):
            a, b = j * around + i, j * around + (i + 1) % around
            pols.append({"points": [a, b, b + around, a + around]})
    return jsonMesh([{"layer": 1, "name": "tube", "points": pts, "polygons": pols}], [("TXUV", "UV", 2)])

def oddMesh(n):
    """An open n x n grid (n >= 8) of every kind of polygon side: hexagons of two cells, quads
    folded over a raised point, a quad with its corners crossed, zero-area triangles on the flat
    lower border, a flap of two triangles standing on an inner edge (the second a third polygon
    there), and a triangle running a border edge the same way as its quad."""
    pts, pols = [], []
    for j in range(n + 1):
        for i in range(n + 1):
            y = 0.0 if j == 0 else 0.1 * math.sin(0.8 * i) * math.cos(0.6 * j)
            pts.append({"position": [i * 0.25, round(y, 6), j * 0.25]})
    at = lambda i, j: j * (n + 1) + i
    pts[at(n // 2, n // 2)]["position"][1] = 0.6  # folds the quads round it
    used = set()
    for j in range(n):
        for i in range(n):
            if (i, j) in used:
                continue
            a = at(i, j)
            if (i + 2 * j) % 7 == 3 and i + 1 < n and j > 0:
                pols.append({"points": [a, a + n + 1, a + n + 2, a + n + 3, a + 2, a + 1]})
                used.add((i + 1, j))
            elif (i, j) == (1, n - 2):
                pols.append({"points": [a, a + n + 2, a + n + 1, a + 1]})
            else:
                pols.append({"points": [a, a + n + 1, a + n + 2, a + 1]})
    def point(p):
        pts.append({"position": p})
        return len(pts) - 1
    pols.append({"points": [at(1, 0), at(3, 0), at(2, 0)]})
    pols.append({"points": [at(5, 0), at(7, 0), at(6, 0)]})
    e1, e2 = at(3, 3), at(3, 4)
    pols.append({"points": [e1, e2, point([0.6, 0.5, 0.85])]})
    pols.append({"points": [e2, e1, point([0.9, 0.5, 0.85])]})
    pols.append({"points": [at(0, 1), at(0, 2), point([-0.25, 0.0, 0.4])]})
    return jsonMesh([{"layer": 1, "name": "odd", "points": pts, "polygons": pols}])
def piecesMesh(rnd):
    """Many separate pieces over two foreground layers, for strokes that reach a few polygons of
    a large foreground: grids of quads and of triangles, an open tube standing up, a closed ball,
    three quads on one edge, two quads whose shared side runs the same way in both, a quad given
    twice, a ten-sided polygon, polygons that repeat a corner, and a second layer's grid."""
    layers = []
    for number in (1, 2):
        pts, pols = [], []
        def point(x, y, z):
            pts.append({"position": [round(x, 6), round(y, 6), round(z, 6)]})
            return len(pts) - 1
        def grid(x0, z0, n, step, triangles):
            base = len(pts)
            for j in range(n + 1):
                for i in range(n + 1):
                    point(x0 + i * step, rnd.uniform(-0.03, 0.03), z0 + j * step)
            for j in range(n):
                for i in range(n):
                    a = base + j * (n + 1) + i
                    q = [a, a + n + 1, a + n + 2, a + 1]
                    if triangles and (i + j) % 2:
                        pols.append({"points": [q[0], q[1], q[2]]})
                        pols.append({"points": [q[0], q[2], q[3]]})
                    else:
                        pols.append({"points": q})
        if number == 2:
            grid(0.3, 0.3, 6, 0.35, False)
            layers.append({"layer": 2, "name": "second", "points": pts, "polygons": pols})
            break
        grid(0, 0, 5, 0.3, False)
        grid(2.0, 0, 4, 0.3, True)
        around, rows, base = 8, 2, len(pts)
        for j in range(rows + 1):
            for i in range(around):
                t = 2 * math.pi * i / around
                point(0.8 + 0.45 * math.cos(t), 0.4 * j, 2.6 + 0.45 * math.sin(t))
        for j in range(rows):
            for i in range(around):
                a, b = base + j * around + i, base + j * around + (i + 1) % around
                pols.append({"points": [a, b, b + around, a + around]})
        ball = ballMesh(3)["layers"][0]
        base = len(pts)
        for q in ball["points"]:
            x, y, z = q["position"]
            point(2.6 + 0.4 * x, 0.4 * y, 2.6 + 0.4 * z)
        pols += [{"points": [base + i for i in q["points"]]} for q in ball["polygons"]]
        a, b = point(3.6, 0, 0.2), point(3.6, 0, 1.0)
        for dx, dy in ((0.5, 0), (-0.5, 0), (0, 0.5)):
            c, d = point(3.6 + dx, dy, 1.0), point(3.6 + dx, dy, 0.2)
            pols.append({"points": [a, b, c, d] if dx >= 0 else [b, a, d, c]})
        q = [point(3.6, 0, 1.4), point(3.6, 0, 1.8), point(4.0, 0, 1.8), point(4.0, 0, 1.4)]
        r = [point(4.4, 0, 1.4), point(4.4, 0, 1.8)]
        pols += [{"points": q}, {"points": [q[3], q[2], r[1], r[0]]}, {"points": [q[3], q[2], r[1], r[0]]}]
        s = [point(3.2, 0, 1.4), point(3.2, 0, 1.8)]
        pols.append({"points": [s[0], s[1], q[1], q[0]]})
        pols.append({"points": [q[0], q[1], s[1], s[0]]})
        ring = [point(3.9 + 0.45 * math.cos(2 * math.pi * k / 10), 0, 2.7 + 0.45 * math.sin(2 * math.pi * k / 10))
                for k in range(10)]
        pols.append({"points": ring})
        t = [point(0.2, 0, 3.6), point(0.6, 0, 3.6), point(0.6, 0, 4.0), point(0.2, 0, 4.0), point(0.9, 0, 3.8),
             point(0.9, 0, 4.2)]
        pols.append({"points": [t[0], t[1], t[2], t[2], t[3]]})
        pols.append({"points": [t[1], t[4], t[5], t[2]]})
        u = [point(1.4, 0, 3.6), point(1.8, 0, 3.6), point(1.8, 0, 4.0), point(2.2, 0, 3.6), point(2.2, 0, 4.2)]
        pols.append({"points": [u[0], u[1], u[2], u[1], u[3], u[4], u[2]]})
        layers.append({"layer": 1, "name": "pieces", "points": pts, "polygons": pols})
    return jsonMesh(layers)
def hubMesh(spokes):
    """An open fan of triangles round a hub point (one wedge left open, so the hub is a border
    point of many edges), ringed by pentagons, with a UV map and a few edge weights."""
    pts, pols = [{"position": [0.0, 0.0, 0.0], "values": {"TXUV:UV": [0.5, 0.5]}}], []
    def add(r, t):
        pts.append({"position": [round(r * math.cos(t), 9), 0.0, round(r * math.sin(t), 9)],
                    "values": {"TXUV:UV": [round(0.5 + 0.2 * r * math.cos(t), 6), round(0.5 + 0.2 * r * math.sin(t), 6)]}})
        return len(pts) - 1
    step = 2 * math.pi / spokes
    rim = [add(1.0, k * step) for k in range(spokes)]
    outer = [add(2.0, k * step) for k in range(spokes)]
    mid = [add(2.2, (k + 0.5) * step) for k in range(spokes)]
    for k in range(spokes - 1):
        pols.append({"points": [0, rim[k + 1], rim[k]]})
        p = {"points": [rim[k], rim[k + 1], outer[k + 1], mid[k], outer[k]]}
        if k % 3 == 0:
            p["values"] = {"WGHT:Edge Weight": [[0.5], None, [0.25], None, None]}
        pols.append(p)
    return jsonMesh([{"layer": 1, "name": "hub", "points": pts, "polygons": pols}],
                    [("TXUV", "UV", 2), ("WGHT", "Edge Weight", 1)])
def fanMesh(around):
    """A disc in the XZ plane: a fan of triangles round a centre point of high valence, two rings
    of quads round it and a pentagon on the outer rim, with a UV map."""
    pts = [{"position": [0, 0, 0], "values": {"TXUV:UV": [0.5, 0.5]}}]
    for r in (0.5, 1.0, 1.5):
        for i in range(around):
            t = 2 * math.pi * i / around
            x, z = round(r * math.cos(t), 9), round(r * math.sin(t), 9)
            pts.append({"position": [x, round(0.05 * r * math.sin(3 * t), 9), z],
                        "values": {"TXUV:UV": [0.5 + x / 3, 0.5 + z / 3]}})
    ring = lambda k, i: 1 + k * around + i % around
    pols = [{"points": [0, ring(0, i), ring(0, i + 1)]} for i in range(around)]
    for k in range(2):
        pols += [{"points": [ring(k, i + 1), ring(k, i), ring(k + 1, i), ring(k + 1, i + 1)]} for i in range(around)]
    extra = len(pts)
    for x, z in ((1.9, 0.1), (2.0, 0.45), (1.6, 0.7)):
        pts.append({"position": [x, 0, z], "values": {"TXUV:UV": [0.5 + x / 3, 0.5 + z / 3]}})
    pols.append({"points": [ring(2, 1), ring(2, 0), extra, extra + 1, extra + 2]})
    return jsonMesh([{"layer": 1, "name": "fan", "points": pts, "polygons": pols}], [("TXUV", "UV", 2)])

def backgroundMesh(mesh):
    """The same mesh as a background layer 2, behind a foreground layer holding one far triangle."""
    fg = {"layer": 1, "name": "sketch", "points": [{"position": [-50, -50, -50]}, {"position": [-49, -50, -50]},
                                                   {"position": [-50, -49, -50]}],
          "polygons": [{"points": [0, 2, 1]}]}
    bg = dict(mesh["layers"][0], layer=2, role="background")
    return dict(mesh, layers=[fg, bg])

def splitBackgroundMesh(mesh):
    """backgroundMesh, and after it a foreground layer 3 and a background layer 4 of one far triangle each: the
    background points are no longer one unbroken run of the host's points."""
    far = lambda y: {"points": [{"position": [-50, y, -50]}, {"position": [-49, y, -50]}, {"position": [-50, y, -49]}],
                     "polygons": [{"points": [0, 2, 1]}]}
    out = backgroundMesh(mesh)
    return dict(out, layers=out["layers"] + [dict(far(-60), layer=3, name="front"),
                                             dict(far(-70), layer=4, name="far", role="background")])

# Meshes that Topology also sees as a background split by a foreground layer (splitBackgroundMesh).
SPLIT_BACKGROUNDS = ("grid", "ball")

def makeMeshes(work, rnd):
    """Writes the generated meshes; answers name -> (file, views that show it whole)."""
    grid, tri = gridMesh(12, False, rnd), gridMesh(10, True, rnd)
    ball, tube = ballMesh(5), tubeMesh(12, 4)
    top = lambda c, s: {"type": "top", "centre": c, "scale": s, "size": SIZE}
    front = lambda c, s: {"type": "front", "centre": c, "scale": s, "size": SIZE}
    persp = lambda cam, tgt: {"type": "perspective", "camera": cam, "target": tgt, "up": [0, 1, 0], "fov": 45, "size": SIZE}
    meshes = {
        "grid": (grid, [top([1.5, 0, 1.5], 0.012), persp([1.5, 3.5, -1.5], [1.5, 0, 1.5])]),
        "trigrid": (tri, [top([1.25, 0, 1.25], 0.01)]),
        "ball": (ball, [front([0, 0, 0], 0.008), top([0, 0, 0], 0.008), persp([1.5, 2, -3], [0, 0, 0])]),
        "tube": (tube, [front([0, 1, 0], 0.01), persp([0, 3, -4], [0, 1, 0])]),
        "fan": (fanMesh(12), [top([0, 0, 0], 0.012), persp([0, 3, -3], [0, 0, 0])]),
    }
    pieces = piecesMesh(random.Random("pieces"))
    meshes["pieces"] = (pieces, [top([2.2, 0, 2.1], 0.0135), front([2.2, 0.3, 0], 0.0135),
                                 persp([2.2, 4.5, -2.0], [2.2, 0, 2.1])])
    # Made after the others and with no draw from rnd, so that they stay as they were; as many
    # points and polygons as the random selections name.
    meshes["hub"] = (hubMesh(17), [top([0, 0, 0], 0.016), persp([0.5, 3.5, -2.5], [0, 0, 0])])
    out = {}
    for name, (mesh, views) in meshes.items():
        path = os.path.join(work, name + ".json")
        json.dump(mesh, open(path, "w"))
        out[name] = (path, views)
        bgPath = os.path.join(work, name + "-bg.json")
        json.dump(backgroundMesh(mesh), open(bgPath, "w"))
        out[name + "-bg"] = (bgPath, views)
        if name in SPLIT_BACKGROUNDS:
            splitPath = os.path.join(work, name + "-split-bg.json")
            json.dump(splitBackgroundMesh(mesh), open(splitPath, "w"))
            out[name + "-split-bg"] = (splitPath, views)
    return out

# ---------------------------------------------------------------------------- panels

def readPanel(host, settings, tool):
    """The tool's controls as (label, kind, choices) from `varnock-host panel`."""
    r = subprocess.run([host, "--settings", settings, "panel", tool], capture_output=True, text=True)
    controls = []
    for line in r.stdout.splitlines():
        if " (" not in line or line.startswith("----"):
            continue
        label, rest = line.split(" (", 1)
        kind = rest.split(")", 1)[0]
        choices = []
        if "[" in rest:
            choices = [c.strip() for c in rest.split("[", 1)[1].split("]", 1)[0].split("|")]
        value = rest.split(":", 1)[1].strip() if ":" in rest else ""
        if label.strip():
            controls.append((label.strip(), kind, choices, value))
    return controls

def randomPanel(controls, rnd, base):
    panel = dict(base)
    for label, kind, choices, value in controls:
        if rnd.random() < 0.5:
            continue
        if kind == "iChoice" and choices:
            panel[label] = rnd.choice(choices)
        elif kind == "iBoolean":
            panel[label] = rnd.choice([0, 1])
        elif kind in ("iSliderText", "iSlider") and value:
            panel[label] = max(0, min(100, int(float(value)) + rnd.randint(-25, 25)))
        elif kind in ("distance", "float", "percent") and value:
            panel[label] = round(float(value) * rnd.uniform(0.6, 1.4), 4)
    return panel

# ---------------------------------------------------------------------------- sessions

FLAGS = [[], [], [], ["alternate"], ["modifier"], ["constrain"], ["alternate", "modifier"]]

def stroke(rnd, x, y, steps, step, flags):
    a = rnd.uniform(0, 2 * math.pi)
    dx, dy = math.cos(a) * step, math.sin(a) * step
    path = [[int(round(x + dx * k + rnd.uniform(-1, 1))), int(round(y + dy * k + rnd.uniform(-1, 1)))]
            for k in range(1, steps + 1)]
    press = {"press": [int(x), int(y)]}
    if flags:
        press["flags"] = flags
    return [press, {"drag": path}, {"release": path[-1]}]

def acrossStroke(rnd):
    """A stroke from outside the mesh on one side of the view to the other, wandering a little."""
    y0, y1 = rnd.uniform(0.2, 0.8) * SIZE[1], rnd.uniform(0.2, 0.8) * SIZE[1]
    steps = rnd.randint(6, 14)
    path = [[int(SIZE[0] * (0.03 + 0.94 * k / steps)), int(y0 + (y1 - y0) * k / steps + rnd.uniform(-4, 4))]
            for k in range(steps + 1)]
    if rnd.random() < 0.5:
        path = [[p[1] * SIZE[0] // SIZE[1], p[0] * SIZE[1] // SIZE[0]] for p in path]
    return [{"press": path[0]}, {"drag": path[1:]}, {"release": path[-1]}]

def gridStrokes(rnd):
    """Two or three strokes across and two or three down the middle of the view, crossing in cells."""
    events = []
    for vertical in (False, True):
        for _ in range(rnd.randint(2, 3)):
            c = rnd.uniform(0.3, 0.7)
            steps = rnd.randint(6, 12)
            path = []
            for k in range(steps + 1):
                t = 0.15 + 0.7 * k / steps
                p = [t * SIZE[0], c * SIZE[1] + rnd.uniform(-3, 3)]
                if vertical:
                    p = [c * SIZE[0] + rnd.uniform(-3, 3), t * SIZE[1]]
                path.append([int(p[0]), int(p[1])])
            events += [{"press": path[0]}, {"drag": path[1:]}, {"release": path[-1]}]
    return events

def shifted(events, dx, dy, rnd, jitter):
    def move(p):
        return [int(p[0] + dx + rnd.randint(-jitter, jitter)), int(p[1] + dy + rnd.randint(-jitter, jitter))]
    out = []
    for e in events:
        e = dict(e)
        for key in ("press", "release"):
            if key in e:
                e[key] = move(e[key])
        for key in ("drag", "burst"):
            if key in e:
                e[key] = [move(p) for p in e[key]]
        out.append(e)
    return out

def exampleVariants(tool, rnd, count, controls):
    """Variants of the tool's own example sessions, mesh paths made absolute."""
    out = []
    for name in sorted(os.listdir(EXAMPLES)):
        if not name.endswith("-session.json"):
            continue
        s = json.load(open(os.path.join(EXAMPLES, name)))
        if s.get("tool") != tool:
            continue
        meshes = []
        for m in s.get("meshes", []):
            if isinstance(m, str):
                meshes.append(os.path.join(EXAMPLES, m))
            elif "file" in m:
                meshes.append({"file": os.path.join(EXAMPLES, m["file"])})
            else:
                meshes.append(m)
        s["meshes"] = meshes
        s["result"] = "json"
        out.append(("%s" % name[:-5], s))
        events = [e for e in s["events"] if "drop" not in e]
        for v in range(count):
            t = json.loads(json.dumps(s))
            dx, dy = rnd.randint(-12, 12), rnd.randint(-12, 12)
            ev = shifted(events, dx, dy, rnd, 2)
            if rnd.random() < 0.6:  # the same strokes again, on the tool's kept memory
                ev += shifted(events, -dx, rnd.randint(-12, 12), rnd, 2)
            t["events"] = ev + [{"drop": True}]
            t["panel"] = randomPanel(controls, rnd, s.get("panel", {}))
            out.append(("%s-v%d" % (name[:-5], v), t))
    return out

# Tools whose records lay out points of many edges and polygons of many corners apart: they also
# get sessions on the hub mesh.
HUB_TOOLS = ["VRK Extend", "VRK Unweld"]

# Tools whose scan keeps the arrays of high-valence points and many-cornered polygons apart from
# their records: sessions over the fan mesh, from their own random stream.
FAN_TOOLS = ("VRK BandSaw", "Strapcut")

def fanSessions(tool, rnd, count, controls, meshes):
    out = []
    path, views = meshes["fan"]
    for k in range(count):
        s = {"meshes": [{"file": path}], "view": rnd.choice(views), "language": "en", "build": 3300,
             "tool": tool, "result": "json", "panel": randomPanel(controls, rnd, {})}
        if tool == "Strapcut":
            first = rnd.randrange(0, 36)
            s["selection"] = {"polygons": [first, first + 1]}
        else:
            s["selection"] = "all"
        events = []
        for _ in range(rnd.randint(1, 3)):
            x, y = rnd.uniform(0.2, 0.8) * SIZE[0], rnd.uniform(0.2, 0.8) * SIZE[1]
            events += stroke(rnd, x, y, rnd.randint(2, 8), rnd.uniform(3, 15), rnd.choice(FLAGS))
        s["events"] = events + [{"drop": True}]
        out.append(("fan-r%d" % k, s))
    return out

def randomSessions(tool, rnd, count, controls, meshes, names=("grid", "trigrid", "ball", "tube")):
    out = []
    for k in range(count):
        bg = tool == "VRK Topology"
        name = rnd.choice(names)
        path, views = meshes[name + "-bg" if bg else name]
        view = rnd.choice(views)
        s = {"meshes": [{"file": path}], "view": view, "language": rnd.choice(["en", "en", "ja"]),
             "build": rnd.choice([3300, 3300, 3100]), "tool": tool, "result": "json"}
        if bg:
            s["background"] = [2]
        r = rnd.random()
        if tool == "Strapcut":
            first = rnd.randrange(0, 40)
            s["selection"] = {"polygons": [first, first + 1]}
        elif r < 0.75:
            s["selection"] = "all"
        elif r < 0.9:
            s["selection"] = {"points": sorted(rnd.sample(range(40), 12)), "polygons": sorted(rnd.sample(range(30), 8))}
        # panel labels are the host language's: Japanese sessions keep the tool's settings
        if s["language"] == "en":
            s["panel"] = randomPanel(controls, rnd, {"Brush Radius": round(rnd.uniform(0.2, 0.9), 3)}
                                     if any(c[0] == "Brush Radius" for c in controls) else {})
        events = []
        if tool == "VRK Topology":
            events = gridStrokes(rnd)
        elif tool == "VRK Knife":
            for _ in range(rnd.randint(1, 2)):
                events += acrossStroke(rnd)
                if rnd.random() < 0.3:  # the alternate button removes the piece under the cursor
                    p = [int(rnd.uniform(0.2, 0.8) * SIZE[0]), int(rnd.uniform(0.2, 0.8) * SIZE[1])]
                    events += [{"press": p, "flags": ["alternate"]}, {"release": p}]
        else:
            for _ in range(rnd.randint(1, 3)):
                x, y = rnd.uniform(0.2, 0.8) * SIZE[0], rnd.uniform(0.2, 0.8) * SIZE[1]
                events += stroke(rnd, x, y, rnd.randint(2, 8), rnd.uniform(3, 15), rnd.choice(FLAGS))
        if rnd.random() < 0.1:
            events.append({"event": rnd.choice([0, 1])})
        s["events"] = events + [{"drop": True}]
        out.append(("%s-r%d" % (name, k), s))
    return out

# Tools whose strokes (their own, or the smoothing brush's under the modifier) mirror at x = 0
# when the host's symmetry mode is on.
SYMMETRIC_TOOLS = ["VRK Slide", "VRK Grab", "VRK Smooth", "VRK Push/Pull", "VRK BandSaw", "VRK BandGlue"]

def symmetrySessions(tool, rnd, count, controls, meshes):
    """Strokes with the host's symmetry mode on over the meshes that straddle x = 0, some of them
    along or across the mirror plane, with and without the modifier (the smoothing brush)."""
    out = []
    for k in range(count):
        name = rnd.choice(["ball", "tube"])
        path, views = meshes[name]
        s = {"meshes": [{"file": path}], "view": rnd.choice(views), "language": "en", "build": 3300,
             "tool": tool, "result": "json", "symmetry": True, "selection": "all"}
        s["panel"] = randomPanel(controls, rnd, {"Brush Radius": round(rnd.uniform(0.2, 0.9), 3)}
                                 if any(c[0] == "Brush Radius" for c in controls) else {})
        events = []
        for _ in range(rnd.randint(1, 3)):
            x = rnd.choice([0.5, rnd.uniform(0.3, 0.7)]) * SIZE[0]
            y = rnd.uniform(0.3, 0.7) * SIZE[1]
            events += stroke(rnd, x, y, rnd.randint(2, 8), rnd.uniform(3, 15), rnd.choice([[], [], ["modifier"]]))
        s["events"] = events + [{"drop": True}]
        out.append(("%s-s%d" % (name, k), s))
    return out

def shortStroke(rnd, curve):
    """A stroke a few polygons long somewhere in the view: two points, or a few for a Curve."""
    x, y = rnd.uniform(0.1, 0.9) * SIZE[0], rnd.uniform(0.1, 0.9) * SIZE[1]
    a, length = rnd.uniform(0, 2 * math.pi), rnd.uniform(8, 90)
    steps = rnd.randint(2, 5) if curve else 1
    path = [[int(round(x + math.cos(a + 0.3 * k * (k % 2)) * length * k / steps)),
             int(round(y + math.sin(a + 0.3 * k * (k % 2)) * length * k / steps))] for k in range(steps + 1)]
    return [{"press": path[0]}, {"drag": path[1:]}, {"release": path[-1]}]

def knifeReachSessions(rnd, count, meshes):
    """Short Knife strokes over the pieces mesh, which reach a few polygons of many: Split and
    Skin (now and then Solid), Line and Curve, sometimes the same stroke twice (the second runs
    along the cut of the first), over all or some of the polygons."""
    out = []
    for k in range(count):
        path, views = meshes["pieces"]
        s = {"meshes": [{"file": path}], "view": rnd.choice(views), "language": "en", "build": 3300,
             "tool": "VRK Knife", "result": "json"}
        r = rnd.random()
        if r < 0.7:
            s["selection"] = "all"
        elif r < 0.85:
            s["selection"] = {"polygons": sorted(rnd.sample(range(120), 60))}
        curve = rnd.random() < 0.4
        s["panel"] = {"Mode": rnd.choice(["Split", "Split", "Skin", "Skin", "Solid"]),
                      "Type": "Curve" if curve else "Line", "Auto Triangulation": rnd.choice([0, 0, 1]),
                      "Reduction Threshold": rnd.choice([0, 2, 30])}
        events = []
        for _ in range(rnd.randint(1, 3)):
            e = shortStroke(rnd, curve)
            events += e
            if rnd.random() < 0.4:
                events += e
            if rnd.random() < 0.15:
                p = [int(rnd.uniform(0.2, 0.8) * SIZE[0]), int(rnd.uniform(0.2, 0.8) * SIZE[1])]
                events += [{"press": p, "flags": ["alternate"]}, {"release": p}]
        s["events"] = events + [{"drop": True}]
        out.append(("pieces-k%d" % k, s))
    return out

# Band tools whose corpus also has sessions over the pieces mesh: bands in a second foreground
# layer, beside polygons that repeat a corner, three quads on one edge and a quad given twice.
BAND_PIECES_TOOLS = ["VRK BandSaw", "Strapcut"]

def bandPiecesSessions(tool, rnd, count, meshes):
    """Band cuts over the pieces mesh: BandSaw presses anywhere in the view with short drags, one
    or two strokes (a second one often on the first's cut), over all or none of the polygons;
    Strapcut with two polygons next to each other in the mesh's list selected (often neighbours
    in a grid row), and a drag of Percentage or Max Length."""
    out = []
    path, views = meshes["pieces"]
    for k in range(count):
        s = {"meshes": [{"file": path}], "view": rnd.choice(views), "language": "en", "build": 3300,
             "tool": tool, "result": "json"}
        events = []
        if tool == "Strapcut":
            i = rnd.randrange(150)
            s["selection"] = {"polygons": [i, i + 1]}
            s["panel"] = {"Type": rnd.choice(["Percent", "Uniform"])}
            p = [int(rnd.uniform(0.2, 0.8) * SIZE[0]), int(rnd.uniform(0.2, 0.8) * SIZE[1])]
            q = [p[0] + rnd.randint(-40, 40), p[1]]
            flags = ["alternate"] if rnd.random() < 0.3 else []
            events += [{"press": p, "flags": flags}, {"drag": [q]}, {"release": q}]
        else:
            if rnd.random() < 0.5:
                s["selection"] = "all"
            for _ in range(rnd.randint(1, 2)):
                p = [int(rnd.uniform(0.1, 0.9) * SIZE[0]), int(rnd.uniform(0.1, 0.9) * SIZE[1])]
                q = [p[0] + rnd.randint(-6, 6), p[1] + rnd.randint(-6, 6)]
                events += [{"press": p}, {"drag": [q]}, {"release": q}]
                if rnd.random() < 0.5:
                    events += [{"press": q}, {"drag": [p]}, {"release": p}]
        s["events"] = events + [{"drop": True}]
        out.append(("pieces-b%d" % k, s))
    return out

TOOLS = ["VRK Slide", "VRK Grab", "VRK Smooth", "VRK Push/Pull", "VRK Translate", "VRK Add Points",
         "VRK Split", "VRK Merge", "VRK Extend", "VRK Unweld", "VRK BandSaw", "VRK BandGlue",
         "VRK Knife", "VRK Topology", "Strapcut"]

# Tools whose corpus also has random sessions on the mesh of every kind of polygon side.
ODD_MESH_TOOLS = ["VRK Slide", "VRK Grab", "VRK BandSaw", "Strapcut", "VRK BandGlue"]

def oddMeshSessions(tool, rnd, count, controls, work):
    """Random sessions of the tool over oddMesh, seen from above and in perspective."""
    path = os.path.join(work, "odd.json")
    if not os.path.exists(path):
        json.dump(oddMesh(10), open(path, "w"))
    views = [{"type": "top", "centre": [1.25, 0, 1.25], "scale": 0.01, "size": SIZE},
             {"type": "perspective", "camera": [1.25, 3.5, -1.5], "target": [1.25, 0, 1.25], "up": [0, 1, 0],
              "fov": 45, "size": SIZE}]
    out = []
    for k in range(count):
        s = {"meshes": [{"file": path}], "view": rnd.choice(views), "language": "en", "build": 3300, "tool": tool,
             "result": "json"}
        if rnd.random() < 0.25:
            s["selection"] = {"points": sorted(rnd.sample(range(100), 40))}
        else:
            s["selection"] = "all"
        s["panel"] = randomPanel(controls, rnd, {"Brush Radius": round(rnd.uniform(0.2, 1.2), 3)}
                                 if any(c[0] == "Brush Radius" for c in controls) else {})
        events = []
        for _ in range(rnd.randint(1, 3)):
            x, y = rnd.uniform(0.25, 0.75) * SIZE[0], rnd.uniform(0.25, 0.75) * SIZE[1]
            events += stroke(rnd, x, y, rnd.randint(2, 8), rnd.uniform(3, 25), rnd.choice(FLAGS))
        s["events"] = events + [{"drop": True}]
        out.append(("odd-r%d" % k, s))
    return out

def slug(tool):
    return tool.replace("VRK ", "").replace("/", "").replace(" ", "").lower()

def runSession(host, script, out):
    settings = os.path.join(out, "settings")
    os.makedirs(settings, exist_ok=True)
    r = subprocess.run([host, "--settings", settings, "run", script, "--out", out, "--no-pictures"],
                       capture_output=True, text=True, timeout=600)
    files = {}
    for f in sorted(os.listdir(out)):
        p = os.path.join(out, f)
        if os.path.isfile(p):
            files[f] = open(p, "rb").read()
    return r.returncode, files

def geometry(mesh):
    """Positions and polygon corner lists of every layer: what a tool's edit changes."""
    return [([p["position"] for p in l.get("points", [])], [p["points"] for p in l.get("polygons", [])])
            for l in mesh.get("layers", [])]

def changedMesh(session, files):
    """Whether a random session's result differs from its generated input mesh (None when unknown)."""
    src = session["meshes"][0]
    res = [v for k, v in files.items() if k.endswith(".vmesh.json")]
    if not isinstance(src, dict) or not src.get("file", "").startswith("/tmp") or not res:
        return None
    before = json.load(open(src["file"]))
    return geometry(before) != geometry(json.loads(res[0]))

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("before"), ap.add_argument("after")
    ap.add_argument("--tool", nargs="*", default=[], help="only tools whose name holds one of these")
    ap.add_argument("--per-tool", type=int, default=12, help="random sessions per tool (and variants per example)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--work", default="/tmp/varnock-compare")
    ap.add_argument("--mesh-only", action="store_true", help="compare the result meshes only, not the transcripts")
    a = ap.parse_args()
    hosts = [os.path.join(b, "host", "cli", "varnock-host") for b in (a.before, a.after)]
    for h in hosts:
        if not os.access(h, os.X_OK):
            print("no stand-in host at %s" % h, file=sys.stderr)
            return 2
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    rnd = random.Random(a.seed)
    meshes = makeMeshes(a.work, rnd)
    total = same = failedBoth = 0
    diffs = []
    for tool in TOOLS:
        if a.tool and not any(t.lower() in tool.lower() for t in a.tool):
            continue
        trnd = random.Random("%d:%s" % (a.seed, tool))
        controls = readPanel(hosts[0], os.path.join(a.work, "panel-settings"), tool)
        sessions = exampleVariants(tool, trnd, max(1, a.per_tool // 3), controls)
        sessions += randomSessions(tool, trnd, a.per_tool, controls, meshes)
        if tool in SYMMETRIC_TOOLS:
            # Drawn apart, so that the sessions above stay as they are.
            srnd = random.Random("%d:%s:symmetry" % (a.seed, tool))
            sessions += symmetrySessions(tool, srnd, max(2, a.per_tool // 4), controls, meshes)
        if tool in ODD_MESH_TOOLS:
            sessions += oddMeshSessions(tool, random.Random("%d:%s:odd" % (a.seed, tool)), a.per_tool, controls, a.work)
        if tool == "VRK Knife":
            sessions += knifeReachSessions(random.Random("%d:reach" % a.seed), a.per_tool, meshes)
        if tool in BAND_PIECES_TOOLS:
            prnd = random.Random("%d:%s:pieces" % (a.seed, tool))
            sessions += bandPiecesSessions(tool, prnd, max(2, a.per_tool // 2), meshes)
        if tool in HUB_TOOLS:
            hrnd = random.Random("%d:%s:hub" % (a.seed, tool))
            sessions += [(n.replace("-r", "-h", 1), h) for n, h in
                         randomSessions(tool, hrnd, max(1, a.per_tool // 3), controls, meshes, ("hub",))]
        if tool in FAN_TOOLS:
            sessions += fanSessions(tool, random.Random("%d:%s:fan" % (a.seed, tool)), a.per_tool, controls, meshes)
        if tool == "VRK Topology":
            # Backgrounds whose points the host does not hand out in one run.
            split = randomSessions(tool, random.Random("%d:%s:split" % (a.seed, tool)), max(2, a.per_tool // 4),
                                   controls, meshes, tuple(n + "-split" for n in SPLIT_BACKGROUNDS))
            for _, s in split:
                s["background"] = [2, 4]
            sessions += split
        toolSame = changed = 0
        for name, s in sessions:
            d = os.path.join(a.work, slug(tool), name)
            os.makedirs(d)
            script = os.path.join(d, "s.json")
            json.dump(s, open(script, "w"), indent=1)
            results = [runSession(h, script, os.path.join(d, side)) for h, side in zip(hosts, ("before", "after"))]
            (rc0, f0), (rc1, f1) = results
            if a.mesh_only:
                f0 = {k: v for k, v in f0.items() if not k.endswith(".txt")}
                f1 = {k: v for k, v in f1.items() if not k.endswith(".txt")}
            changed += bool(changedMesh(s, f0))
            total += 1
            if rc0 == rc1 and f0 == f1:
                same += 1
                toolSame += 1
                failedBoth += rc0 != 0
            else:
                which = sorted(k for k in set(f0) | set(f1) if f0.get(k) != f1.get(k))
                diffs.append("%s %s: exit %d / %d, differing files: %s (%s)" % (tool, name, rc0, rc1, ", ".join(which), d))
        print("%-16s %3d sessions, %3d identical, %3d of the random ones changed the mesh"
              % (tool, len(sessions), toolSame, changed), flush=True)
    print("%d sessions, %d identical (%d of them failing alike in both builds)" % (total, same, failedBoth))
    for line in diffs[:20]:
        print("DIFFERS " + line)
    return 0 if same == total else 1

if __name__ == "__main__":
    sys.exit(main())
