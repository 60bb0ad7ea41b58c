// VRK Slide's surface chart (Surface mode). Until the chart is built, a
// Surface-mode stroke slides as Projection does.
#include "tools/brush/slide/slide.h"

namespace slide_tool {

int buildSurfaceChart(SlideMesh *m) { return 0; }

void destroySurfaceChart(SlideMesh *m) { m->chart = nullptr; }

void slideInChart(SlideMesh *m, const SlideMoveParams &params) {}

} // namespace slide_tool
