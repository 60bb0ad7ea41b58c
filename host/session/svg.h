// Picture of a view: the mesh's wireframe (foreground dark, background
// light) and the wire-draw calls of a tool's draw, as SVG.
//
// Draw calls: a move-to starts a path and a line-to extends it (line type 0
// solid, any other dashed); a circle of model radius r is drawn around the
// last move-to point; a text is written at the last move-to point, alignment
// 0 left, 1 centred, 2 right of it. Points behind a perspective camera or
// too far out to draw (beyond 1e7 pixels, or not finite) are left out with
// the segments that reach them, so the picture stays valid SVG whatever the
// coordinates.
#pragma once

#include "host/core/host.h"
#include "mesh_store.h"
#include "view.h"

#include <string>
#include <vector>

namespace vhsession {

std::string renderSvg(const vhmesh::MeshStore &store, const View &view, const std::vector<vhost::DrawCall> &draws);

} // namespace vhsession
