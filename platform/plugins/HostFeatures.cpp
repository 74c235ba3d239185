/*
 * Builds the C structs through which a plug-in instance reaches its host. The constructor fills in
 * the URID, log and option structs, then the feature entries that point to them, then the
 * null-terminated list of pointers to those entries. Callbacks get the object back from the handle
 * stored beside them, so everything handed out points into this one object, which must stay where
 * it is while a plug-in can use it. The static check of required features needs no object and
 * keeps its own list of URIs.
 */
#include "platform/plugins/HostFeatures.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>

#include <cstdarg>
#include <cstdio>

namespace plugins {

namespace {

// The type is ignored, so errors, warnings and traces look alike on stderr. The result is
// vfprintf's own: the length of the formatted text without the prefix, or a negative value on
// failure. The prefix and the text are two writes, so lines from several threads may interleave.
int logMessage(LV2_Log_Handle, LV2_URID, const char* format, va_list arguments) {
    std::fputs("[lv2] ", stderr);
    return std::vfprintf(stderr, format, arguments);
}

// A C variadic function cannot pass its arguments on directly, so they are gathered in a va_list
// for logMessage; va_end must run before the return.
int logFormatted(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = logMessage(handle, type, format, arguments);
    va_end(arguments);
    return written;
}

} // namespace

// The members are constructed before this body runs, so map() can already use m_urids and the
// option values are set before their addresses are taken.
HostFeatures::HostFeatures(float sampleRate) : m_sampleRate(sampleRate) {
    // A lambda that captures nothing converts to the plain function pointer LV2 expects; the
    // object travels as the handle instead.
    m_map = {this, [](LV2_URID_Map_Handle self, const char* uri) {
                 return static_cast<HostFeatures*>(self)->map(uri);
             }};
    m_unmap = {this, [](LV2_URID_Unmap_Handle self, LV2_URID urid) {
                   return static_cast<HostFeatures*>(self)->unmap(urid);
               }};
    m_log = {this, logFormatted, logMessage};
    // Each option carries the address of its value, with the size and type a plug-in must read it
    // by: four bytes of Int holding 512, four bytes of Float holding the sample rate. The entry
    // with key 0 and a null value ends the array, which LV2 passes without a length.
    m_options = {{
        {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), map(LV2_ATOM__Int),
         &m_maxBlockLength},
        {LV2_OPTIONS_INSTANCE, 0, map(LV2_PARAMETERS__sampleRate), sizeof(float), map(LV2_ATOM__Float),
         &m_sampleRate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    }};
    // Entries with null data are plain flags: their presence is the whole message. The options
    // entry points to the first element of m_options, so that array must be filled and stay in
    // place.
    m_features = {{
        {LV2_URID__map, &m_map},
        {LV2_URID__unmap, &m_unmap},
        {LV2_OPTIONS__options, m_options.data()},
        {LV2_BUF_SIZE__boundedBlockLength, nullptr},
        {LV2_LOG__log, &m_log},
        {LV2_STATE__loadDefaultState, nullptr},
        {LV2_WORKER__schedule, m_worker.schedule()},
        {LV2_CORE__isLive, nullptr},
    }};
    // The eight entries take slots 0 to 7 and the null takes slot 8, the end mark LV2 looks for. A
    // new feature needs both array sizes in the header raised by one.
    for (size_t i = 0; i < m_features.size(); ++i)
        m_list[i] = &m_features[i];
    m_list.back() = nullptr;
}

// Compares whole URIs, so a feature such as hardRTCapable, which is not in the list, gives false.
// It holds the eight URIs of m_features and inPlaceBroken, which is absent there because it asks
// something of the host and hands the plug-in no data. A feature added to one list must be added
// to the other.
bool HostFeatures::provides(const std::string& featureUri) {
    for (const char* provided : {LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options,
                                 LV2_BUF_SIZE__boundedBlockLength, LV2_LOG__log, LV2_STATE__loadDefaultState,
                                 LV2_WORKER__schedule, LV2_CORE__isLive, LV2_CORE__inPlaceBroken})
        if (featureUri == provided) return true;
    return false;
}

} // namespace plugins
