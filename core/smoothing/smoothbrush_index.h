// Spatial index of the smoothing engine: a hashed uniform grid of the
// facets' bounding boxes and of the selected points, so that the facet pick
// and the radial falloff look only near the brush line and the brush ball.
// Engine-internal; the results are those of a scan over the whole mesh.
#ifndef VARNOCK_CORE_SMOOTHBRUSH_INDEX_H
#define VARNOCK_CORE_SMOOTHBRUSH_INDEX_H

#include "core/smoothing/smoothbrush.h"

// Readies the index for a new build: the engine's facets and selected
// points are filed at the first query, at their positions then (a stroke
// that never picks files nothing), reusing the memory of the index a
// previous build left. Leaves data->index null (whole-mesh scans) when
// memory runs out or data->wholeMeshScan is set.
void buildIndex_Smb(MeshData_Smb *data);
// Frees the index.
void destroyIndex_Smb(MeshData_Smb *data);
// Notes that p's working position changed (its cell and its facets' cells
// are brought up to date before the next query).
void noteMovedPoint_Smb(MeshData_Smb *data, SmbPoint *p);
// Indices, ascending, of every facet whose box the line p + t d (d unit; the
// pick passes the direction of its scanline ray, B x A)
// may meet. Returns the count and sets *out (valid until the next query),
// or -1 when every facet must be tested.
int collectLineFacets_Smb(MeshData_Smb *data, const double p[3], const double d[3], const int **out);
// Every selected point that may lie within r of centre (any order). Returns
// the count and sets *out, or -1 when every selected point must be tested.
int collectBallPoints_Smb(MeshData_Smb *data, const double centre[3], double r, SmbPoint *const **out);

#endif
