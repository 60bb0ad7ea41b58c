// Activation functions of the fifteen tools, in server-table order.
#ifndef VARNOCK_CORE_ACTIVATIONS_H
#define VARNOCK_CORE_ACTIVATIONS_H

#include "vh_module.h"

extern "C" {
// Each is declared through the VhActivateFunc type inside extern "C", so the definitions get C
// linkage and unmangled names and must match that type's signature.
VhActivateFunc VRKSlideActivate;
VhActivateFunc VRKGrabActivate;
VhActivateFunc VRKSmoothActivate;
VhActivateFunc VRKPushPullActivate;
VhActivateFunc VRKTranslateActivate;
VhActivateFunc VRKAddPointsActivate;
VhActivateFunc VRKSplitActivate;
VhActivateFunc VRKMergeActivate;
VhActivateFunc VRKExtendActivate;
VhActivateFunc VRKUnweldActivate;
VhActivateFunc VRKBandSawActivate;
VhActivateFunc VRKBandGlueActivate;
VhActivateFunc VRKKnifeActivate;
VhActivateFunc VRKTopologyActivate;
// Strapcut's has no VRK prefix; its definition must use this exact name.
VhActivateFunc StrapcutActivate;
}

#endif
