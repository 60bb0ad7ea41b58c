// Safe point removal. A tool that removes polygons and then the points they
// freed removes a point only when no remaining polygon uses it. The tool
// knows the polygons it collected into its own records; every other polygon
// (a line, a curve, a kind the collection passes over) is noted during the
// collection scan, and a point that one of those uses is never removed.
//
// Use:
//   collection scan:  notePassedOverPolygon for every polygon not collected
//   after the scan:   sealPassedOverUses
//   removal:          removePointIfUnused for each point whose collected
//                     polygons were all removed in this build
//   end of the drag:  freePassedOverUses
#ifndef VARNOCK_CORE_TOUCH_POINT_REMOVAL_H
#define VARNOCK_CORE_TOUCH_POINT_REMOVAL_H

#include "core/geom/records.h"
#include "vh_meshedit.h"

// Corner points of the polygons a collection passed over. All zero is empty.
struct PassedOverUses {
    IdList corners; // one entry per corner (a repeated corner counts each time); sorted once sealed
    int sealed;     // sorted for lookup; noting again unseals
};

// Notes every corner of a polygon the collection passes over (a polygon
// without corners notes nothing). Answers false when memory runs out (uses
// unchanged); the caller must then not remove points, since a use may be
// missing.
[[nodiscard]] bool notePassedOverPolygon(PassedOverUses *uses, const VhPolygonInfo *info);
// Sorts the noted corners for lookup; call once after the collection scan.
void sealPassedOverUses(PassedOverUses *uses);
// Number of corners of passed-over polygons at point (0 when none). Seals
// the uses first when they are not sealed.
int passedOverUseCount(PassedOverUses *uses, VhPointID point);
// Frees the memory; uses becomes empty.
void freePassedOverUses(PassedOverUses *uses);

// Removes point, whose polygons among those the tool collected were all
// removed in this build, unless a polygon the collection passed over uses
// it. Answers true when the host removed the point, false when it stays
// (still used, or the host refused).
bool removePointIfUnused(VhMeshEditOp *edit, PassedOverUses *passedOver, VhPointID point);

#endif
