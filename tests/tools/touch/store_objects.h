// Scene-object service answering from one mesh store: the UV maps a tool
// reads through "Scene Objects" are the store's.
#pragma once

#include "host/core/host.h"
#include "mesh_store.h"

namespace touch_test {

struct StoreScene : vhost::Scene {
    const vhmesh::MeshStore *store = nullptr;
    int numVMaps(uint32_t type) override { return store ? store->vmapCount(type) : 0; }
    const char *vmapName(uint32_t type, int index) override { return store ? store->vmapName(type, index) : nullptr; }
};

} // namespace touch_test
