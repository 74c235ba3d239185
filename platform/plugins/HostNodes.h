// The URIs the host asks lilv about, made once per world. Private to platform/plugins.
#pragma once

#include <lilv/lilv.h>

namespace plugins {

struct HostNodes {
    explicit HostNodes(LilvWorld* world);
    ~HostNodes();
    HostNodes(const HostNodes&) = delete;
    HostNodes& operator=(const HostNodes&) = delete;

    LilvNode* audioPort;
    LilvNode* controlPort;
    LilvNode* cvPort;
    LilvNode* atomPort;
    LilvNode* inputPort;
    LilvNode* connectionOptional;
    LilvNode* toggled;
    LilvNode* integer;
    LilvNode* enumeration;
    LilvNode* logarithmic;
    LilvNode* sampleRate;
    LilvNode* notOnGUI;
    LilvNode* unit;
    LilvNode* unitSymbol;
    LilvNode* designation;
    LilvNode* enabled;
    LilvNode* instrumentPlugin;
    LilvNode* inPlaceBroken;
    LilvNode* portGroup;
    LilvNode* mainInput;
    LilvNode* mainOutput;
    LilvNode* isSideChain;
    LilvNode* minimumSize;
    LilvNode* project;
    LilvNode* doapName;
    LilvNode* preset;
    LilvNode* label;
    LilvNode* stateState;
    LilvNode* x11UI;
    LilvNode* requiredFeature;
    LilvNode* patchWritable;
    LilvNode* range;
    LilvNode* atomPath;
    LilvNode* patchReadable;
    LilvNode* minimum;
    LilvNode* maximum;
    LilvNode* defaultValue;
    LilvNode* control; // lv2:control, the designation of the message ports
    LilvNode* threadSafeRestore;
};

} // namespace plugins
