/*
 * Drives a plug-in's LV2 save and restore calls and turns the numbers they use into URIs and back.
 * Saving hands the plug-in a store callback that collects properties into a Saving on the stack;
 * restoring hands it a retrieve callback that looks them up through a Restoring. Both go through
 * stateInterface() first and pass the instance's features extended by StateFeatures.
 */
#include "platform/plugins/PluginStateProperties.h"

#include "platform/plugins/HostFeatures.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace plugins {

namespace {

// The copy comes from malloc's family because freePath() releases it with std::free.
char* copyPath(LV2_State_Map_Path_Handle, const char* path) {
    return strdup(path);
}

void freePath(LV2_State_Free_Path_Handle, char* path) {
    std::free(path);
}

// The instance's features with identity path mapping added, null-terminated.
struct StateFeatures {
    // One function serves both directions, abstract to absolute and back, so a path is stored
    // exactly as the plug-in gave it. The features below point at members of this same object, so
    // a copied or moved StateFeatures would still point into the old one.
    LV2_State_Map_Path mapPath{nullptr, copyPath, copyPath};
    LV2_State_Free_Path free{nullptr, freePath};
    LV2_Feature mapPathFeature{LV2_STATE__mapPath, &mapPath};
    LV2_Feature freePathFeature{LV2_STATE__freePath, &free};
    std::vector<const LV2_Feature*> list;

    explicit StateFeatures(HostFeatures& features) {
        for (const LV2_Feature* const* feature = features.features(); *feature; ++feature)
            list.push_back(*feature);
        list.insert(list.end(), {&mapPathFeature, &freePathFeature, nullptr});
    }
};

const LV2_State_Interface* stateInterface(LilvInstance* instance) {
    const auto* interface = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_STATE__interface));
    // A plug-in that offers just one of the two calls counts as keeping no state, so callers may
    // use both without checking again.
    return interface && interface->save && interface->restore ? interface : nullptr;
}

// Reaches the store callback as its opaque handle, since a C function pointer cannot capture.
struct Saving {
    HostFeatures& features;
    StateProperties properties;
};

struct Restoring {
    HostFeatures& features;
    const StateProperties& properties;
    std::vector<uint32_t> urids; // by property, for atom:URID values
};

} // namespace

std::optional<StateProperties> saveStateProperties(LilvInstance* instance, HostFeatures& features) {
    const LV2_State_Interface* interface = stateInterface(instance);
    if (!interface) return std::nullopt;
    StateFeatures stateFeatures(features);
    Saving saving{features, {}};
    const auto store = [](LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                          uint32_t type, uint32_t flags) -> LV2_State_Status {
        auto& saving = *static_cast<Saving*>(handle);
        const char* keyUri = saving.features.unmap(key);
        const char* typeUri = saving.features.unmap(type);
        // An empty value may come with a null pointer; a null pointer with a size is refused.
        if (!keyUri || !typeUri || (size && !value)) return LV2_STATE_ERR_UNKNOWN;
        StateProperty property{keyUri, typeUri, flags, {}};
        // A URID is a number of this instance's map alone, so its URI is kept instead, with the
        // terminating null: a URI of 10 characters becomes 11 bytes.
        const char* uri = nullptr;
        if (property.type == LV2_ATOM__URID && size == sizeof(uint32_t))
            uri = saving.features.unmap(*static_cast<const uint32_t*>(value));
        if (uri)
            property.value.assign(uri, uri + std::strlen(uri) + 1);
        else
            property.value.assign(static_cast<const uint8_t*>(value),
                                  static_cast<const uint8_t*>(value) + size);
        // A key stored twice keeps its last value, so each key occurs once in the result.
        std::erase_if(saving.properties, [&](const StateProperty& kept) { return kept.key == property.key; });
        saving.properties.push_back(std::move(property));
        return LV2_STATE_SUCCESS;
    };
    const LV2_State_Status status =
        interface->save(lilv_instance_get_handle(instance), store, &saving,
                        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, stateFeatures.list.data());
    // A failed save drops whatever was stored before the failure.
    if (status != LV2_STATE_SUCCESS) return std::nullopt;
    return std::move(saving.properties);
}

bool restoreStateProperties(LilvInstance* instance, HostFeatures& features,
                            const StateProperties& properties) {
    const LV2_State_Interface* interface = stateInterface(instance);
    if (!interface) return false;
    StateFeatures stateFeatures(features);
    Restoring restoring{features, properties, {}};
    // Filled completely before the restore begins, one entry for each property, so the indices
    // match and pointers handed out from it stay valid. 0 marks a property whose bytes are
    // returned as they are.
    for (const StateProperty& property : properties)
        restoring.urids.push_back(property.type == LV2_ATOM__URID && !property.value.empty()
                                      ? features.map(reinterpret_cast<const char*>(property.value.data()))
                                      : 0);
    const auto retrieve = [](LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                             uint32_t* flags) -> const void* {
        auto& restoring = *static_cast<Restoring*>(handle);
        const char* keyUri = restoring.features.unmap(key);
        if (!keyUri) return nullptr;
        const auto found = std::ranges::find(restoring.properties, std::string(keyUri), &StateProperty::key);
        // Null tells the plug-in that the state holds no such property.
        if (found == restoring.properties.end()) return nullptr;
        const auto index = static_cast<size_t>(found - restoring.properties.begin());
        *type = restoring.features.map(found->type.c_str());
        *flags = found->flags;
        // The plug-in gets the 4-byte number of its own map, whatever the length of the URI kept.
        if (restoring.urids[index]) {
            *size = sizeof(uint32_t);
            return &restoring.urids[index];
        }
        *size = found->value.size();
        // Points into the caller's properties, which outlive the restore call, so nothing is
        // copied.
        return found->value.data();
    };
    return interface->restore(lilv_instance_get_handle(instance), retrieve, &restoring,
                              LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                              stateFeatures.list.data()) == LV2_STATE_SUCCESS;
}

} // namespace plugins
