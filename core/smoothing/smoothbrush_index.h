// Spatial index of the smoothing engine: boxes around runs of consecutive
// facets and of consecutive selected points (in record order), and boxes
// around runs of those boxes, level by level up to a few. The build fills
// the lowest boxes as it makes the records, so the index costs no pass of
// its own; the facet pick and the radial falloff then look only into the
// runs whose boxes reach the brush line or the brush ball. Meshes list
// their polygons mostly in spatial order, so most runs are small. The
// boxes only ever grow as points move. Engine-internal; the results are
// those of a scan over the whole mesh.
#ifndef VARNOCK_CORE_SMOOTHBRUSH_INDEX_H
#define VARNOCK_CORE_SMOOTHBRUSH_INDEX_H

#include "core/smoothing/smoothbrush.h"

// Readies the index for a build of up to capPoints points and capFacets
// facets (more facets may follow: fileFacet_Smb grows it), emptying the
// boxes and reusing the memory a previous build left. Leaves data->index
// null (whole-mesh scans) when memory runs out or data->wholeMeshScan is
// set.
void beginIndex_Smb(MeshData_Smb *data, long long capPoints, long long capFacets);
// Files facet index (its corners made) and point index (made) in their
// lowest boxes (a point only when selected: the falloff weights no other).
void fileFacet_Smb(MeshData_Smb *data, int index);
void filePoint_Smb(MeshData_Smb *data, int index);
// After the build's scan: the boxes of the levels above.
void finishIndex_Smb(MeshData_Smb *data);
// Frees the index.
void destroyIndex_Smb(MeshData_Smb *data);
// Notes that p's working position changed: the boxes of its facets (and
// its own, when selected) grow to take it in.
void noteMovedPoint_Smb(MeshData_Smb *data, SmbPoint *p);
// Indices, ascending, of every facet whose box the line of points q with
// (q - p) . b = 0 and (q - p) . a = 0 may meet (the brush ray of the screen
// axes b and a through p). Returns the count and sets *out (valid until the
// next query), or -1 when every facet must be tested.
int collectLineFacets_Smb(MeshData_Smb *data, const double p[3], const double b[3], const double a[3], const int **out);
// Every selected point that may lie within r of centre, in record order.
// Returns the count and sets *out, or -1 when every selected point must be
// tested.
int collectBallPoints_Smb(MeshData_Smb *data, const double centre[3], double r, SmbPoint *const **out);

#endif
