/*
 * Makes and frees one lilv node for each row of the shared URI list, so the two steps cannot drift
 * apart when a row is added.
 */
#include "platform/plugins/HostNodes.h"

#include "platform/plugins/LilvLibrary.h"

namespace plugins {

HostNodes::HostNodes(LilvWorld* world) {
// The row for audioPort becomes audioPort = lilv().lilv_new_uri(world, LV2_CORE__AudioPort); and
// so on down the list.
#define MORVA_HOST_NODE_MADE(name, uri) name = lilv().lilv_new_uri(world, uri);
    MORVA_HOST_NODES(MORVA_HOST_NODE_MADE)
#undef MORVA_HOST_NODE_MADE
}

HostNodes::~HostNodes() {
// The URI goes unused here; only the member's name matters.
#define MORVA_HOST_NODE_FREED(name, uri) lilv().lilv_node_free(name);
    MORVA_HOST_NODES(MORVA_HOST_NODE_FREED)
#undef MORVA_HOST_NODE_FREED
}

} // namespace plugins
