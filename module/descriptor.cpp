// The module descriptor and its server table: the module's only export.
#include <stdint.h>

#include "core/frame/activations.h"
#include "core/frame/platform.h"
#include "vh_tool.h"

namespace {

// The token is a fixed non-null value that carries no state; Shutdown below accepts it and does
// nothing, so there is nothing to set up or release.
void *Startup(void) { return (void *)(uintptr_t)4; }

void Shutdown(void *token) { (void)token; }

// Each list pairs the tool's display name with the username tag and ends with the empty-string,
// zero-tag pair that marks the end of a tag list.
#define USERNAME_TAGS(name)                                                                                            \
    {                                                                                                                  \
        {name, VH_SRVTAG_USERNAME}, { "", 0 }                                                                          \
    }

const VhServerTag srvtag1[] = USERNAME_TAGS("VRK Slide");
const VhServerTag srvtag2[] = USERNAME_TAGS("VRK Grab");
const VhServerTag srvtag3[] = USERNAME_TAGS("VRK Smooth");
const VhServerTag srvtag4[] = USERNAME_TAGS("VRK Push/Pull");
const VhServerTag srvtag5[] = USERNAME_TAGS("VRK Translate");
const VhServerTag srvtag6[] = USERNAME_TAGS("VRK Add Points");
const VhServerTag srvtag7[] = USERNAME_TAGS("VRK Split");
const VhServerTag srvtag8[] = USERNAME_TAGS("VRK Merge");
const VhServerTag srvtag9[] = USERNAME_TAGS("VRK Extend");
const VhServerTag srvtag10[] = USERNAME_TAGS("VRK Unweld");
const VhServerTag srvtag11[] = USERNAME_TAGS("VRK BandSaw");
const VhServerTag srvtag12[] = USERNAME_TAGS("VRK BandGlue");
const VhServerTag srvtag13[] = USERNAME_TAGS("VRK Knife");
const VhServerTag srvtag14[] = USERNAME_TAGS("VRK Topology");
// Strapcut adds an extra-tag entry after its username, still closed by the zero pair.
const VhServerTag srvtagStrapcut[] = {{"Strapcut", VH_SRVTAG_USERNAME}, {"spol", VH_SRVTAG_EXTRA}, {"", 0}};

// There is one row per tool, all of the MeshEditTool class, each naming its activation function
// and tag list. The all-null row ends the table, so a new tool needs a row above it and its own
// tag list.
const VhServerRecord ServerDesc[] = {
    {VH_TOOL_CLASS, "KX7_VRK_Slide", VRKSlideActivate, srvtag1},
    {VH_TOOL_CLASS, "KX7_VRK_Grab", VRKGrabActivate, srvtag2},
    {VH_TOOL_CLASS, "KX7_VRK_Smooth", VRKSmoothActivate, srvtag3},
    {VH_TOOL_CLASS, "KX7_VRK_PushPull", VRKPushPullActivate, srvtag4},
    {VH_TOOL_CLASS, "KX7_VRK_Translate", VRKTranslateActivate, srvtag5},
    {VH_TOOL_CLASS, "KX7_VRK_AddPoints", VRKAddPointsActivate, srvtag6},
    {VH_TOOL_CLASS, "KX7_VRK_Split", VRKSplitActivate, srvtag7},
    {VH_TOOL_CLASS, "KX7_VRK_Merge", VRKMergeActivate, srvtag8},
    {VH_TOOL_CLASS, "KX7_VRK_Extend", VRKExtendActivate, srvtag9},
    {VH_TOOL_CLASS, "KX7_VRK_Unweld", VRKUnweldActivate, srvtag10},
    {VH_TOOL_CLASS, "KX7_VRK_BandSaw", VRKBandSawActivate, srvtag11},
    {VH_TOOL_CLASS, "KX7_VRK_BandGlue", VRKBandGlueActivate, srvtag12},
    {VH_TOOL_CLASS, "KX7_VRK_Knife", VRKKnifeActivate, srvtag13},
    {VH_TOOL_CLASS, "KX7_VRK_Topology", VRKTopologyActivate, srvtag14},
    {VH_TOOL_CLASS, "KX7_Strapcut", StrapcutActivate, srvtagStrapcut},
    {nullptr, nullptr, nullptr, nullptr},
};

} // namespace

// extern "C" keeps the symbol name unmangled so the host can find it by VH_DESCRIPTOR_SYMBOL. The
// host checks the synch word, descriptor version and machine word before it reads the server
// table.
extern "C" VARNOCK_EXPORT const VhModuleDescriptor _mod_descrip = {
    VH_SYNCH_WORD, VH_DESCRIPTOR_VERSION, VARNOCK_MACHINE_WORD, Startup, Shutdown, ServerDesc,
};
