// Strapcut, inside the tool: its record and the functions its stages share.
// The stages: callbacks and panel (strapcut.cpp), the band found from the
// selection and its cut (strapcut_build.cpp).
#ifndef VARNOCK_TOOLS_STRAPCUT_H
#define VARNOCK_TOOLS_STRAPCUT_H

#include "core/band/band.h"
#include "core/frame/frame.h"

namespace strapcut_tool {

// Direction: which end of the rungs the cut is measured from.
enum { DIRECTION_LEFT = 0, DIRECTION_RIGHT = 1 };
// Percentage change per pixel of a left drag.
constexpr double kPercentPerPixel = 0.01;
// Max Length change per pixel of a right drag, as a share of Max Length at
// the press; and the step when Max Length is 0 or less there.
constexpr double kMaxLengthStepShare = 0.01;
constexpr double kMaxLengthFallbackStep = 0.001;
// Selection mode of the closing done after a cut.
constexpr int kCutSelectionMode = 2;

struct StrapcutToolState {
    double percent; // Percentage, 0..1
    double percentAtPress;
    double maxLength; // Max Length, 0..10000000
    double maxLengthAtPress;
    double maxLengthStep; // Max Length per pixel of the right drag
    int autoSetting;      // Auto Setting: Max Length becomes the shortest rung when the band is found
    int type;             // Type: BandCutType
    int interpolation;    // Interpolation: BandInterpolation
    int direction;        // Direction: DIRECTION_*

    VhMeshEditOp *edit; // the current build's operation

    BandMesh mesh; // scan tables and the band (no view coordinates, no normals)

    int numUVMaps;         // TXUV maps counted at the scan
    int edgeWeightPresent; // the object has the "Edge Weight" map
    int numRGBAMaps;
    int numRGBMaps;

    char version[FRAME_VERSION_CHARS];

    int rightDrag; // the press used the alternate button
    int testCode;
    int dirty;
    int bandBuilt; // the band has been scanned and walked and is reused by the following builds
    int noBand;    // the last band search found nothing; selects the help text
};

extern StrapcutToolState stInstData;

// Frees what the scan tables hold and the band; the tables' arrays are
// kept for the next scan.
void clearMeshData(StrapcutToolState *st);
// clearMeshData, and frees the kept arrays.
void destroyMeshData(StrapcutToolState *st);
// The build: finds the band from the selection when none is built yet, and
// cuts it with the record's options; closes the edit.
void buildStrapcut(StrapcutToolState *st, VhMeshEditOp *edit);

} // namespace strapcut_tool

#endif
