#!/usr/bin/env python3
"""Writes topology-guide.obj: an empty layer "Sketch" (the foreground the new
polygons go to) and a UV sphere of radius 1 in the layer "Guide" (16 segments,
8 rings, poles on the Y axis), faces running counter-clockwise seen from
outside, so their normals point out."""
import math
import pathlib

SEGMENTS, RINGS = 16, 8
lines = ["# VRK Topology example: draw over the sphere in layer 2", "o Sketch", "o Guide"]
points = [(0.0, 1.0, 0.0)]
for r in range(1, RINGS):
    theta = math.pi * r / RINGS
    for s in range(SEGMENTS):
        phi = 2 * math.pi * s / SEGMENTS
        points.append((math.sin(theta) * math.cos(phi), math.cos(theta), math.sin(theta) * math.sin(phi)))
points.append((0.0, -1.0, 0.0))
for p in points:
    lines.append("v %.6f %.6f %.6f" % tuple(0.0 if abs(c) < 5e-7 else c for c in p))


def ring(r, s):
    return 2 + (r - 1) * SEGMENTS + s % SEGMENTS


south = len(points)
for s in range(SEGMENTS):
    lines.append("f 1 %d %d" % (ring(1, s + 1), ring(1, s)))
for r in range(1, RINGS - 1):
    for s in range(SEGMENTS):
        lines.append("f %d %d %d %d" % (ring(r, s), ring(r, s + 1), ring(r + 1, s + 1), ring(r + 1, s)))
for s in range(SEGMENTS):
    lines.append("f %d %d %d" % (south, ring(RINGS - 1, s), ring(RINGS - 1, s + 1)))
out = pathlib.Path(__file__).with_name("topology-guide.obj")
out.write_text("\n".join(lines) + "\n")
