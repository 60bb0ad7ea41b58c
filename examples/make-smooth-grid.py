#!/usr/bin/env python3
"""Writes smooth-grid.obj: 12 by 12 quads of side 0.25 in the XZ plane
(x and z from -1.5 to 1.5), facing +Y (the Top view), each point raised or
lowered by up to 0.1 with a fixed pseudo-random sequence, so every run
writes the same file."""
import os

N, CELL, AMPLITUDE = 12, 0.25, 0.1
state = 20261214


def noise():
    """Next value of a 31-bit linear congruential sequence, in [-1, 1)."""
    global state
    state = (state * 1103515245 + 12345) % (1 << 31)
    return state / float(1 << 30) - 1.0


lines = ["# 12 x 12 quads in the XZ plane with noisy heights, facing the Top view.",
         "# Written by make-smooth-grid.py.", "o NoisyGrid"]
for j in range(N + 1):
    for i in range(N + 1):
        x, z = -1.5 + i * CELL, -1.5 + j * CELL
        lines.append("v %.4f %.4f %.4f" % (x, AMPLITUDE * noise(), z))
for j in range(N):
    for i in range(N):
        a = j * (N + 1) + i + 1  # OBJ indices start at 1
        lines.append("f %d %d %d %d" % (a, a + N + 1, a + N + 2, a + 1))
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "smooth-grid.obj")
with open(path, "w") as out:
    out.write("\n".join(lines) + "\n")
