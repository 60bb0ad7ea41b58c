// The delete marker point. A tool that removes a connected mesh piece first
// moves every corner of the piece's polygons onto one point that survives,
// removes the polygons and then the freed points. When the layer offers no
// surviving point, a temporary one is made at the origin and tagged in the
// MNVW map "base" with kDeleteMarkerValue; the marker scan at the start of
// the tool's next build finds it and removes it.
#ifndef VARNOCK_CORE_DELETE_MARKER_H
#define VARNOCK_CORE_DELETE_MARKER_H

#include <string.h>

#include "vh_meshedit.h"

// The float nearest to 1e19 (bits 0x5F0AC723): no ordinary "base" value.
constexpr float kDeleteMarkerValue = 1e19f;
// Map that tags a marker point.
constexpr const char *kDeleteMarkerMapName = "base";
constexpr int kDeleteMarkerDimension = 1;

// Marker data in the instance record of a tool that deletes.
struct DeleteMarker {
    float value;        // kDeleteMarkerValue from activation on
    double position[3]; // where a marker is made: the origin
    VhPointID target;   // point that the removed polygons' corners are moved onto
    unsigned char made; // the current build added a marker point
};

// Sets the marker value and position and clears target and flag.
void initDeleteMarker(DeleteMarker *marker);

// Data of the marker scan callback.
struct DeleteMarkerScan {
    VhMeshEditOp *edit;
    float value;
};

// Point-scan callback (data: a DeleteMarkerScan): clears the first field of
// the point's user data and removes the point, with its layer made current,
// when its value in the currently selected map equals the marker value
// exactly. Always answers 0, so the scan visits every point.
int initPntUserData2(void *data, const VhPointInfo *info);

// Selects the MNVW map "base" and runs the marker scan over the foreground
// layers. Without a "base" map the scan only clears the user-data fields.
void scanDeleteMarkers(VhMeshEditOp *edit, const DeleteMarker *marker);

// Makes layer current and answers the point that a piece's polygons collapse
// onto: candidate when given (the tool's first point that is not picked and
// lies in that layer), else a new marker point at the marker position with
// its "base" value set, which also sets marker->made. marker->target holds
// the answer (null when the host refused the new point).
VhPointID chooseDeleteTarget(VhMeshEditOp *edit, DeleteMarker *marker, int layer, VhPointID candidate);

// Sets every one of the polygon's count corners to target (the count stays
// the same; scratch holds at least count ids), then removes the polygon.
// Once a piece's polygons are gone, the caller removes each of its points
// with removePointIfUnused (point_removal.h): a line or curve may still
// hold one.
void collapseAndRemovePolygon(VhMeshEditOp *edit, VhPolygonID poly, int count, VhPointID target, VhPointID *scratch);

#endif
