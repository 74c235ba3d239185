#include "platform/plugins/HostNodes.h"

#include "platform/plugins/LilvLibrary.h"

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

#include <initializer_list>

namespace plugins {

HostNodes::HostNodes(LilvWorld* world)
    : audioPort(lilv().lilv_new_uri(world, LV2_CORE__AudioPort)),
      controlPort(lilv().lilv_new_uri(world, LV2_CORE__ControlPort)),
      cvPort(lilv().lilv_new_uri(world, LV2_CORE__CVPort)),
      atomPort(lilv().lilv_new_uri(world, LV2_ATOM__AtomPort)),
      inputPort(lilv().lilv_new_uri(world, LV2_CORE__InputPort)),
      connectionOptional(lilv().lilv_new_uri(world, LV2_CORE__connectionOptional)),
      toggled(lilv().lilv_new_uri(world, LV2_CORE__toggled)),
      integer(lilv().lilv_new_uri(world, LV2_CORE__integer)),
      enumeration(lilv().lilv_new_uri(world, LV2_CORE__enumeration)),
      logarithmic(lilv().lilv_new_uri(world, LV2_PORT_PROPS__logarithmic)),
      sampleRate(lilv().lilv_new_uri(world, LV2_CORE__sampleRate)),
      notOnGUI(lilv().lilv_new_uri(world, LV2_PORT_PROPS__notOnGUI)),
      unit(lilv().lilv_new_uri(world, LV2_UNITS__unit)),
      unitSymbol(lilv().lilv_new_uri(world, LV2_UNITS__symbol)),
      designation(lilv().lilv_new_uri(world, LV2_CORE__designation)),
      enabled(lilv().lilv_new_uri(world, LV2_CORE__enabled)),
      instrumentPlugin(lilv().lilv_new_uri(world, LV2_CORE__InstrumentPlugin)),
      inPlaceBroken(lilv().lilv_new_uri(world, LV2_CORE__inPlaceBroken)),
      portGroup(lilv().lilv_new_uri(world, LV2_PORT_GROUPS__group)),
      mainInput(lilv().lilv_new_uri(world, LV2_PORT_GROUPS__mainInput)),
      mainOutput(lilv().lilv_new_uri(world, LV2_PORT_GROUPS__mainOutput)),
      isSideChain(lilv().lilv_new_uri(world, LV2_CORE_PREFIX "isSideChain")),
      minimumSize(lilv().lilv_new_uri(world, LV2_RESIZE_PORT__minimumSize)),
      project(lilv().lilv_new_uri(world, LV2_CORE__project)),
      doapName(lilv().lilv_new_uri(world, "http://usefulinc.com/ns/doap#name")),
      preset(lilv().lilv_new_uri(world, LV2_PRESETS__Preset)),
      label(lilv().lilv_new_uri(world, "http://www.w3.org/2000/01/rdf-schema#label")),
      stateState(lilv().lilv_new_uri(world, LV2_STATE__state)),
      x11UI(lilv().lilv_new_uri(world, LV2_UI__X11UI)),
      requiredFeature(lilv().lilv_new_uri(world, LV2_CORE__requiredFeature)),
      patchWritable(lilv().lilv_new_uri(world, LV2_PATCH__writable)),
      range(lilv().lilv_new_uri(world, "http://www.w3.org/2000/01/rdf-schema#range")),
      atomPath(lilv().lilv_new_uri(world, LV2_ATOM__Path)),
      patchReadable(lilv().lilv_new_uri(world, LV2_PATCH__readable)),
      minimum(lilv().lilv_new_uri(world, LV2_CORE__minimum)),
      maximum(lilv().lilv_new_uri(world, LV2_CORE__maximum)),
      defaultValue(lilv().lilv_new_uri(world, LV2_CORE__default)),
      control(lilv().lilv_new_uri(world, LV2_CORE__control)),
      threadSafeRestore(lilv().lilv_new_uri(world, LV2_STATE__threadSafeRestore)) {}

HostNodes::~HostNodes() {
    for (LilvNode* node :
         {audioPort, controlPort, cvPort,      atomPort,    inputPort,        connectionOptional,
          toggled,   integer,     enumeration, logarithmic, sampleRate,       notOnGUI,
          unit,      unitSymbol,  designation, enabled,     instrumentPlugin, inPlaceBroken,
          portGroup, mainInput,   mainOutput,  isSideChain, minimumSize,      project,
          doapName,  preset,      label,       stateState})
        lilv().lilv_node_free(node);
    lilv().lilv_node_free(x11UI);
    lilv().lilv_node_free(requiredFeature);
    lilv().lilv_node_free(patchWritable);
    lilv().lilv_node_free(range);
    for (LilvNode* node :
         {atomPath, patchReadable, minimum, maximum, defaultValue, control, threadSafeRestore})
        lilv().lilv_node_free(node);
}

} // namespace plugins
