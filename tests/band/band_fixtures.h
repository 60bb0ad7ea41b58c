// Small meshes of quad bands for the band tests, each tagged by what the
// band through it does (closed, open with tips, open on borders,
// self-crossing), built into a mesh store without an open edit. Points and
// polygons are answered in creation order; every shared edge is run
// opposite ways by its two polygons.
#pragma once

#include <vector>

#include "mesh_store.h"

namespace band_test {

struct Fixture {
    std::vector<VhPointID> points;
    std::vector<VhPolygonID> polygons;
};

// Closed: n quads round the Y axis, radius 1, from y = 0 to y = 1. Points
// b_k = points[k] (y = 0) and t_k = points[n + k] (y = 1) at angle
// 2 pi k / n; quad k = (b_k, b_k+1, t_k+1, t_k). With start corner 0 the
// band runs round the ring with its start side on the bottom circle.
Fixture ringOfQuads(vhmesh::MeshStore &store, int n, uint32_t type = VH_POLY_FACE);

// Open with tips: three quads in the plane z = 0 between two triangles.
// Points b_0..b_3 (y = 0) = points[0..3], t_0..t_3 (y = heights[k]) =
// points[4..7], left apex (-1, 0.5) = points[8], right apex (4, 0.5) =
// points[9]. Polygons: quads k = (b_k, b_k+1, t_k+1, t_k), then the left
// triangle (apex, b_0, t_0) and the right triangle (apex, t_3, b_3). With
// start corner 0 the start tip is the left triangle.
Fixture stripBetweenTriangles(vhmesh::MeshStore &store, const double heights[4], uint32_t type = VH_POLY_FACE);

// Open on borders: the three quads of stripBetweenTriangles without the
// triangles, rungs of height 1.
Fixture stripOnBorders(vhmesh::MeshStore &store);

// Closed and open: an annulus in the plane z = 0 of n quads round and two
// rings across, radii 1, 1.5 and 2. Ring r of points at radius 1 + r / 2 is
// points[r n .. r n + n - 1] at angle 2 pi k / n (angles increase from +x
// towards +y); quad (k, r) = polygons[r n + k] = (p(k, r), p(k, r+1),
// p(k+1, r+1), p(k+1, r)), counter-clockwise seen from +z. Start corners 1
// and 3 give the closed band round ring r (3: the rungs start on the inner
// circle), start corners 0 and 2 the band of two quads across the annulus
// from border to border.
Fixture annulus(vhmesh::MeshStore &store, int n);

// Self-crossing: a plus of five unit quads (centre C = [0,1]^2 and arms
// right, up, left, down) whose right arm runs on into the up arm and whose
// down arm runs on into the left arm through one corridor quad each, so
// the band across the centre from left to right comes back through the
// centre from top to bottom. Polygons in order: C, R, U, L, D, corridor
// R-U, corridor D-L. With start corner 0 the centre's band runs left to
// right.
Fixture pretzel(vhmesh::MeshStore &store);

// Closed, self-crossing: a slab of thickness 1 whose front (z = 0, facing
// the Front view) is a figure of eight of nine quads in the plane: the
// centre C = [0,1]^2, a lobe K0..K3 round the square hole [1,2]^2 from C's
// right side (K0) to its top side (K3), and the same lobe turned half round
// about (0.5, 0.5), M0..M3 round the hole [-1,0]^2 from C's left side (M0)
// to its bottom side (M3). Its back (z = 1) is the same figure facing +z;
// a wall quad joins front and back along every border side of the figure.
// The band across C from left to right runs round K, comes back down
// through C, runs round M and comes back into C from the left; it never
// meets a wall. Points: the front's 16, C's corners (0,0), (1,0), (1,1),
// (0,1) first, then the back's in the same order. Polygons: the front's C,
// K0..K3, M0..M3, then the back's in the same order, then the walls. With
// start corner 0, C's band runs from left to right.
Fixture figureEightSlab(vhmesh::MeshStore &store);

// Self-crossing into the quad that ends it: C and the lobe K0..K3 of
// figureEightSlab in the plane z = 0, facing +z, and a lobe of three quads
// W0..W2 round a triangular hole from C's left side to K3's outer side
// (x = 0) in place of M. The band across C from left to right comes back
// down through C from K3, and from C's left side runs round W into K3
// across the other direction. Polygons: C, K0..K3, W0..W2. With start
// corner 0, C's band runs from left to right.
Fixture crossingIntoItsEnd(vhmesh::MeshStore &store);

// Open with one tip polygon at both ends: a ring of n quads (as
// ringOfQuads) whose last quad is a pentagon (b_n-1, m, b_0, t_0, t_n-1),
// m = points[2n] the middle of the bottom side.
Fixture ringWithPentagon(vhmesh::MeshStore &store, int n);

} // namespace band_test
