// The URIs the host asks lilv about, made once per world. Private to platform/plugins.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>

// Each node once: its member's name and its URI. A new URI is one line here.
#define MORVA_HOST_NODES(X)                                                                                  \
    X(audioPort, LV2_CORE__AudioPort)                                                                        \
    X(controlPort, LV2_CORE__ControlPort)                                                                    \
    X(cvPort, LV2_CORE__CVPort)                                                                              \
    X(atomPort, LV2_ATOM__AtomPort)                                                                          \
    X(inputPort, LV2_CORE__InputPort)                                                                        \
    X(connectionOptional, LV2_CORE__connectionOptional)                                                      \
    X(toggled, LV2_CORE__toggled)                                                                            \
    X(integer, LV2_CORE__integer)                                                                            \
    X(enumeration, LV2_CORE__enumeration)                                                                    \
    X(logarithmic, LV2_PORT_PROPS__logarithmic)                                                              \
    X(sampleRate, LV2_CORE__sampleRate)                                                                      \
    X(notOnGUI, LV2_PORT_PROPS__notOnGUI)                                                                    \
    X(unit, LV2_UNITS__unit)                                                                                 \
    X(unitSymbol, LV2_UNITS__symbol)                                                                         \
    X(designation, LV2_CORE__designation)                                                                    \
    X(enabled, LV2_CORE__enabled)                                                                            \
    X(instrumentPlugin, LV2_CORE__InstrumentPlugin)                                                          \
    X(analyserPlugin, LV2_CORE__AnalyserPlugin)                                                              \
    X(type, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type")                                               \
    X(inPlaceBroken, LV2_CORE__inPlaceBroken)                                                                \
    X(portGroup, LV2_PORT_GROUPS__group)                                                                     \
    X(mainInput, LV2_PORT_GROUPS__mainInput)                                                                 \
    X(mainOutput, LV2_PORT_GROUPS__mainOutput)                                                               \
    X(isSideChain, LV2_CORE_PREFIX "isSideChain")                                                            \
    X(minimumSize, LV2_RESIZE_PORT__minimumSize)                                                             \
    X(project, LV2_CORE__project)                                                                            \
    X(doapName, "http://usefulinc.com/ns/doap#name")                                                         \
    X(preset, LV2_PRESETS__Preset)                                                                           \
    X(label, "http://www.w3.org/2000/01/rdf-schema#label")                                                   \
    X(stateState, LV2_STATE__state)                                                                          \
    X(x11UI, LV2_UI__X11UI)                                                                                  \
    X(requiredFeature, LV2_CORE__requiredFeature)                                                            \
    X(portNotification, LV2_UI__portNotification)                                                            \
    X(uiPlugin, LV2_UI__plugin)                                                                              \
    X(patchWritable, LV2_PATCH__writable)                                                                    \
    X(range, "http://www.w3.org/2000/01/rdf-schema#range")                                                   \
    X(atomPath, LV2_ATOM__Path)                                                                              \
    X(patchReadable, LV2_PATCH__readable)                                                                    \
    X(minimum, LV2_CORE__minimum)                                                                            \
    X(maximum, LV2_CORE__maximum)                                                                            \
    X(defaultValue, LV2_CORE__default)                                                                       \
    /* lv2:control, the designation of the message ports */                                                  \
    X(control, LV2_CORE__control)                                                                            \
    X(extension, LV2_CORE__Specification)                                                                    \
    X(seeAlso, "http://www.w3.org/2000/01/rdf-schema#seeAlso")

namespace plugins {

// The nodes of one world, as plain pointers this struct owns. The row list is expanded three
// times: here for the members, in the constructor to make them and in the destructor to free them.
// One added row therefore reaches all three, and code that names a removed row stops compiling. A
// lilv node belongs to the world it was made with, so use these only with that world.
struct HostNodes {
    // Needs a live world and a library that has already opened, since the nodes are made through
    // lilv(). The world is borrowed, not kept or freed here. lilv answers null for text that is
    // not a URI, and such a member would simply stay null, so a new row needs a full URI with its
    // scheme, as in the rows that spell theirs out.
    explicit HostNodes(LilvWorld* world);
    // Must run before the world is freed, because lilv releases a node through the world that made
    // it. An owner holding both has to destroy this struct first.
    ~HostNodes();
    // A copy would hold the same pointers, and the second destructor would free nodes that are
    // already gone. Declaring these also leaves the struct without move operations, so it is
    // passed by reference or held through a pointer.
    HostNodes(const HostNodes&) = delete;
    HostNodes& operator=(const HostNodes&) = delete;

// Turns the row for cvPort into LilvNode* cvPort = nullptr; with the URI left for the
// constructor's expansion. The pointers start null and are assigned in the constructor's body.
#define MORVA_HOST_NODE_MEMBER(name, uri) LilvNode* name = nullptr;
    // Members follow the order of the rows, and a name used twice would be declared twice and fail
    // to compile. The helper macro is undefined straight after, so it does not leak into files
    // that include this header.
    MORVA_HOST_NODES(MORVA_HOST_NODE_MEMBER)
#undef MORVA_HOST_NODE_MEMBER
};

} // namespace plugins
