#!/usr/bin/env python3
"""Writes slide-sheet.obj: 12 by 12 quads over a sheet bent round the Z axis,
y = 2 - x^2 / 4 for x and z from -2 to 2, facing +Y (the Top view), so that
points slid across its crest have a curved surface to follow."""
import os

N, SIZE = 12, 4.0

lines = ["# 12 x 12 quads over the bent sheet y = 2 - x^2 / 4, facing the Top view.",
         "# Written by make-slide-sheet.py.", "o BentSheet"]
for j in range(N + 1):
    for i in range(N + 1):
        x, z = -SIZE / 2 + i * SIZE / N, -SIZE / 2 + j * SIZE / N
        lines.append("v %.6f %.6f %.6f" % (x, 2 - x * x / 4, z))
for j in range(N):
    for i in range(N):
        a = j * (N + 1) + i + 1  # OBJ indices start at 1
        lines.append("f %d %d %d %d" % (a, a + N + 1, a + N + 2, a + 1))
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "slide-sheet.obj")
with open(path, "w") as out:
    out.write("\n".join(lines) + "\n")
