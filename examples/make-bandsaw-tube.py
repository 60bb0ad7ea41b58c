#!/usr/bin/env python3
"""Writes bandsaw-tube.vmesh.json: a tube of 8 by 2 PTCH quads round the Y
axis (radius 1, from y = 0 to y = 2) in the host's JSON mesh format, with a
UV map whose seam is carried by per-polygon values in the closing column,
and an "Edge Weight" of 1 on the ring of edges at y = 1 (each lower quad's
top side), so that a cut shows both carried onto the new quads."""
import json
import math
import os

SEGMENTS, ROWS, RADIUS, HEIGHT = 8, 2, 1.0, 2.0


def index(k, r):
    return r * SEGMENTS + (k % SEGMENTS)


points = []
for r in range(ROWS + 1):
    for k in range(SEGMENTS):
        a = 2 * math.pi * k / SEGMENTS
        points.append({"position": [round(RADIUS * math.cos(a), 12), HEIGHT * r / ROWS,
                                    round(RADIUS * math.sin(a), 12)],
                       "values": {"TXUV:UV": [k / SEGMENTS, r / ROWS]}})
polygons = []
for r in range(ROWS):
    for k in range(SEGMENTS):
        # Counter-clockwise seen from outside: the normal points out.
        corners = [index(k, r), index(k, r + 1), index(k + 1, r + 1), index(k + 1, r)]
        poly = {"points": corners, "type": "PTCH", "tags": {"SMGP": "1"}, "values": {}}
        if k == SEGMENTS - 1:
            poly["values"]["TXUV:UV"] = [None, None, [1.0, (r + 1) / ROWS], [1.0, r / ROWS]]
        if r == 0:
            # Corner 1 starts the quad's top side, from (k, 1) to (k + 1, 1).
            poly["values"]["WGHT:Edge Weight"] = [None, [1.0], None, None]
        if not poly["values"]:
            del poly["values"]
        polygons.append(poly)

mesh = {"format": "varnock-mesh", "version": 1, "surfaces": ["Default"],
        "vmaps": [{"type": "TXUV", "name": "UV", "dimension": 2},
                  {"type": "WGHT", "name": "Edge Weight", "dimension": 1}],
        "layers": [{"layer": 1, "name": "tube", "points": points, "polygons": polygons}]}
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bandsaw-tube.vmesh.json")

def line(value):
    return json.dumps(value, separators=(", ", ": "))


layer = mesh["layers"][0]
text = ['{"format": "varnock-mesh", "version": 1, "surfaces": ["Default"],',
        ' "vmaps": [%s],' % ", ".join(line(v) for v in mesh["vmaps"]),
        ' "layers": [{"layer": 1, "name": "tube",',
        '  "points": [',
        ",\n".join("   " + line(p) for p in layer["points"]),
        '  ],',
        '  "polygons": [',
        ",\n".join("   " + line(p) for p in layer["polygons"]),
        '  ]}]}']
with open(path, "w") as out:
    out.write("\n".join(text) + "\n")
