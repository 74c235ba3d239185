// The LV2 features this host gives every plug-in instance: URID map and unmap, options (sample
// rate and a 512-frame maximum block), bounded block length, log, default-state loading, the
// worker, and the promise that it runs live. One per instance, made before it and freed after it;
// the map may be called from any thread, the render's included.
#pragma once

#include "platform/plugins/PluginWorker.h"
#include "platform/plugins/UridTable.h"

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <string>

namespace plugins {

class HostFeatures {
public:
    static constexpr uint32_t kMaxBlockLength = 512;

    explicit HostFeatures(float sampleRate);
    HostFeatures(const HostFeatures&) = delete;
    HostFeatures& operator=(const HostFeatures&) = delete;

    // Whether a plug-in requiring this feature can be given it (or, for in-place-broken, honoured).
    static bool provides(const std::string& featureUri);

    // The null-terminated list handed to instantiation and state restore.
    const LV2_Feature* const* features() const { return m_list.data(); }
    LV2_URID_Map* uridMap() { return &m_map; }
    LV2_URID_Unmap* uridUnmap() { return &m_unmap; }
    PluginWorker& worker() { return m_worker; }
    LV2_URID map(const char* uri) { return m_urids.map(uri); }
    const char* unmap(LV2_URID urid) const { return m_urids.unmap(urid); }

private:
    UridTable m_urids;

    LV2_URID_Map m_map;
    LV2_URID_Unmap m_unmap;
    LV2_Log_Log m_log;
    int32_t m_maxBlockLength = kMaxBlockLength;
    float m_sampleRate;
    std::array<LV2_Options_Option, 3> m_options;
    PluginWorker m_worker;
    std::array<LV2_Feature, 8> m_features;
    std::array<const LV2_Feature*, 9> m_list;
};

} // namespace plugins
