// VRK Push/Pull's step: the weights of the points around the polygon under
// the brush, the move of every weighted point along its normal, and the
// write-back of every point the stroke has moved.
#include "tools/brush/pushpull/pushpull.h"

namespace pushpull_tool {

int pushPullStep(PushPullMesh *m, const PushPullStep &s)
{
    MeshData_Smb *md = &m->engine;
    if (!md->built) return 0;
    const double *r = s.frame;
    setBrushFrames_Smb(md, r, r + 3, r + 6, r + 9);
    md->symmetry = s.symmetry;
    md->falloffMode = s.falloffMode == FALLOFF_GLOBAL ? 0 : 1;
    // Global weighs within the radius floor; the walk stops at R and only
    // its falloff divides by the floor.
    md->radius = s.falloffMode == FALLOFF_GLOBAL ? m->radiusFloor : m->radius;
    md->radiusFloor = m->radiusFloor;
    int reached = weighPoints_Smb(md, 1);

    // Every normal is read at the positions the step started from, before
    // any point moves.
    int count = 0;
    for (int i = 0; i < md->numTouched; i++) {
        SmbPoint *p = md->touchedList[i];
        if (p->weight == 0.0) continue;
        pushPullPointNormal(m, p);
        m->moving[count++] = p;
    }
    const double sign = s.operation == OPERATION_PULL ? 1.0 : -1.0;
    for (int i = 0; i < count; i++) {
        SmbPoint *p = m->moving[i];
        const double *n = m->pointNormals[p - md->points];
        double to[3];
        for (int c = 0; c < 3; c++) to[c] = p->pos[c] + sign * (n[c] * p->weight * s.step);
        setPointPosition_Smb(md, p, to);
    }
    for (int i = 0; i < count; i++) forgetNormalsAround(m, m->moving[i]);
    return reached;
}

void writePushPullMesh(PushPullMesh *m, VhMeshEditOp *edit)
{
    MeshData_Smb *md = &m->engine;
    md->edit = edit;
    moveAllPoints_Smb(md);
    md->edit = nullptr;
}

} // namespace pushpull_tool
