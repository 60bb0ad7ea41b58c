// The delete marker point (see delete_marker.h).
#include "core/touch/delete_marker.h"

#include "core/frame/user_data.h"

static_assert(sizeof(float) == 4, "the marker value is a 32-bit float");

void initDeleteMarker(DeleteMarker *marker)
{
    marker->value = kDeleteMarkerValue;
    marker->position[0] = marker->position[1] = marker->position[2] = 0.0;
    marker->target = nullptr;
    marker->made = 0;
}

int initPntUserData2(void *data, const VhPointInfo *info)
{
    const DeleteMarkerScan *scan = static_cast<const DeleteMarkerScan *>(data);
    // The user-data field is cleared for every point, whatever its value.
    linkRecordInUserData(info->userData, nullptr);
    if (!scan->edit) return 0;
    // Room for four values, so a wider value written by pointVGet stays in bounds.
    float value[4] = {0, 0, 0, 0};
    VhMeshEditOp *edit = scan->edit;
    if (edit->pointVGet(edit->state, info->id, value) && value[0] == scan->value) {
        // The host removes points through the current layer.
        edit->setLayer(edit->state, info->layer);
        edit->remPoint(edit->state, info->id);
    }
    return 0;
}

void scanDeleteMarkers(VhMeshEditOp *edit, const DeleteMarker *marker)
{
    VhVMapHandle base = edit->selectVMap(edit->state, nullptr, VH_VMAP_MNVW, kDeleteMarkerMapName);
    // Without the map no point can carry the marker value: only clear.
    DeleteMarkerScan scan = {base ? edit : nullptr, marker->value};
    edit->pointScan(edit->state, initPntUserData2, &scan, VH_LAYERS_FG);
}

VhPointID chooseDeleteTarget(VhMeshEditOp *edit, DeleteMarker *marker, int layer, VhPointID candidate)
{
    edit->setLayer(edit->state, layer);
    // A given candidate is used as is, and made stays unchanged.
    if (candidate) {
        marker->target = candidate;
        return candidate;
    }
    marker->target = edit->addPoint(edit->state, marker->position);
    if (marker->target) {
        const float value[1] = {marker->value};
        // The map is selected before the value is set.
        edit->selectVMap(edit->state, nullptr, VH_VMAP_MNVW, kDeleteMarkerMapName);
        edit->pointVSet(edit->state, marker->target, VH_VMAP_MNVW, kDeleteMarkerMapName, kDeleteMarkerDimension, value);
        // Set only when the host accepted the point, so the next build's scan has something to
        // remove.
        marker->made = 1;
    }
    return marker->target;
}

void collapseAndRemovePolygon(VhMeshEditOp *edit, VhPolygonID poly, int count, VhPointID target, VhPointID *scratch)
{
    // Every corner goes to target, which collapses the polygon while keeping its count.
    for (int i = 0; i < count; ++i) scratch[i] = target;
    edit->polyPoints(edit->state, poly, count, scratch);
    edit->remPoly(edit->state, poly);
}
