/*
 * Turns parameter values into LV2 atom events for a plug-in and turns the atoms it writes back
 * into values. On the owner's side, send forges a patch:Set into one ring and notes the value; on
 * the render side, deliver empties that ring into the control sequence, and collect copies what
 * the plug-in says into a second ring. Those replies stay there until value or reported drains
 * them through takeReplies into the held values. Each ring allows one producer and one consumer,
 * so the owner's threads share a lock to act as one.
 */
#include "platform/plugins/ParameterMessages.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace plugins {

ParameterMessages::ParameterMessages(std::vector<ParameterInfo> parameters, LV2_URID_Map* map)
    : m_parameters(std::move(parameters)), m_map(map) {
    const auto id = [map](const char* uri) { return map->map(map->handle, uri); };
    // The ids are kept in the order of the parameters, so an index found in m_ids is also the
    // index of its parameter; setBy and takeReplies rely on this.
    for (const ParameterInfo& parameter : m_parameters)
        m_ids.push_back(id(parameter.uri.c_str()));
    m_object = id(LV2_ATOM__Object);
    m_blank = id(LV2_ATOM__Blank);
    m_sequence = id(LV2_ATOM__Sequence);
    m_set = id(LV2_PATCH__Set);
    m_put = id(LV2_PATCH__Put);
    m_property = id(LV2_PATCH__property);
    m_value = id(LV2_PATCH__value);
    m_body = id(LV2_PATCH__body);
    m_urid = id(LV2_ATOM__URID);
    m_path = id(LV2_ATOM__Path);
    m_string = id(LV2_ATOM__String);
    m_float = id(LV2_ATOM__Float);
    m_double = id(LV2_ATOM__Double);
    m_int = id(LV2_ATOM__Int);
    m_long = id(LV2_ATOM__Long);
    m_bool = id(LV2_ATOM__Bool);
    // Reserved here because the render thread later resizes the first two: a message read from a
    // ring is smaller than the ring, so resizing to it never reallocates.
    m_message.reserve(kRingBytes);
    m_reply.reserve(kRingBytes);
    m_replyRead.reserve(kRingBytes);
}

// The pointer leads into m_parameters, which does not change after construction, so it holds for
// as long as this object does.
const ParameterInfo* ParameterMessages::find(const std::string& uri) const {
    const auto found = std::ranges::find(m_parameters, uri, &ParameterInfo::uri);
    return found == m_parameters.end() ? nullptr : &*found;
}

bool ParameterMessages::accepts(const std::string& uri, const ParameterValue& value) const {
    const ParameterInfo* parameter = find(uri);
    if (!parameter || !parameter->writable) return false;
    const auto* path = std::get_if<std::string>(&value);
    const auto* number = std::get_if<double>(&value);
    // A parameter that is a path takes no number, even if it is also marked as one. NaN and the
    // infinities are refused.
    return parameter->isPath ? path && !path->empty()
                             : parameter->isNumber && number && std::isfinite(*number);
}

// Nothing is queued for the plug-in, and a report held until now gives way to this value.
void ParameterMessages::remember(const std::string& uri, const ParameterValue& value) {
    std::lock_guard lock(m_ownerLock);
    m_values.insert_or_assign(uri, Held{value, false});
}

bool ParameterMessages::send(const std::string& uri, const ParameterValue& value) {
    if (!accepts(uri, value)) return false;
    const ParameterInfo* parameter = find(uri);
    const auto* path = std::get_if<std::string>(&value);
    const auto* number = std::get_if<double>(&value);

    // An event at the block's first frame: its time, then the patch:Set.
    std::vector<uint64_t> event(kRingBytes / sizeof(uint64_t));
    auto* bytes = reinterpret_cast<uint8_t*>(event.data());
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, m_map);
    // The first 8 bytes stay zero as the event's time. The atom gets at most 8192 - 16 = 8176
    // bytes, so the event is at most 8184 and, with the ring's 4-byte size, 8188: the largest
    // event still fits an empty ring.
    lv2_atom_forge_set_buffer(&forge, bytes + sizeof(int64_t), kRingBytes - 2 * sizeof(int64_t));
    LV2_Atom_Forge_Frame frame;
    // Each forge call gives 0 once the buffer is full, and the chain stops there, so a path too
    // long for the buffer makes send return false with nothing queued.
    bool forged = lv2_atom_forge_object(&forge, &frame, 0, m_set) && lv2_atom_forge_key(&forge, m_property) &&
                  lv2_atom_forge_urid(&forge, m_map->map(m_map->handle, uri.c_str())) &&
                  lv2_atom_forge_key(&forge, m_value);
    if (path) {
        forged = forged && lv2_atom_forge_path(&forge, path->c_str(), static_cast<uint32_t>(path->size()));
    } else if (parameter->rangeUri == LV2_ATOM__Double) {
        forged = forged && lv2_atom_forge_double(&forge, *number);
    } else if (parameter->rangeUri == LV2_ATOM__Int) {
        // Rounded to the nearest whole number, halves away from zero: 2.5 is sent as 3, where a
        // bare cast would send 2.
        forged = forged && lv2_atom_forge_int(&forge, static_cast<int32_t>(std::lround(*number)));
    } else if (parameter->rangeUri == LV2_ATOM__Long) {
        forged = forged && lv2_atom_forge_long(&forge, std::llround(*number));
    } else if (parameter->rangeUri == LV2_ATOM__Bool) {
        forged = forged && lv2_atom_forge_bool(&forge, *number != 0);
    } else {
        forged = forged && lv2_atom_forge_float(&forge, static_cast<float>(*number));
    }
    if (!forged) return false;
    lv2_atom_forge_pop(&forge, &frame);
    const auto* atom = reinterpret_cast<const LV2_Atom*>(bytes + sizeof(int64_t));
    std::lock_guard lock(m_ownerLock);
    // Written before the value is noted, so that a full ring leaves the held value as it was.
    if (!m_messages.write(static_cast<uint32_t>(sizeof(int64_t) + lv2_atom_total_size(atom)), bytes))
        return false;
    m_values.insert_or_assign(uri, Held{value, false});
    return true;
}

std::optional<std::pair<std::string, ParameterValue>> ParameterMessages::setBy(const LV2_Atom* atom,
                                                                               uint32_t size) const {
    // The order matters: the size given is checked before the atom's own fields are read, and its
    // stated size must then lie within it.
    if (!atom || size < sizeof(LV2_Atom_Object) || lv2_atom_total_size(atom) > size ||
        (atom->type != m_object && atom->type != m_blank))
        return std::nullopt;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
    if (object->body.otype != m_set) return std::nullopt;
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    // The closing 0 ends the list of keys; a key the object lacks leaves its pointer null.
    lv2_atom_object_get(object, m_property, &property, m_value, &value, 0);
    // The value's stated size must also end within the object, as decode goes by that size.
    if (!property || !value || property->type != m_urid || property->size < sizeof(LV2_URID) ||
        reinterpret_cast<const char*>(value) + lv2_atom_total_size(value) >
            reinterpret_cast<const char*>(atom) + lv2_atom_total_size(atom))
        return std::nullopt;
    const auto id = std::ranges::find(m_ids, reinterpret_cast<const LV2_Atom_URID*>(property)->body);
    const auto decoded = id == m_ids.end() ? std::nullopt : decode(value);
    if (!decoded) return std::nullopt;
    return std::pair(m_parameters[static_cast<size_t>(id - m_ids.begin())].uri, *decoded);
}

void ParameterMessages::deliver(LV2_Atom_Sequence* control, uint32_t room) {
    // A message finding no room in this block's sequence is dropped; messages are far smaller.
    while (m_messages.read(m_message))
        (void)lv2_atom_sequence_append_event(control, room,
                                             reinterpret_cast<const LV2_Atom_Event*>(m_message.data()));
}

void ParameterMessages::collect(const LV2_Atom_Sequence* notify) {
    if (notify->atom.type != m_sequence) return; // the plug-in wrote nothing
    LV2_ATOM_SEQUENCE_FOREACH(notify, event) {
        if (event->body.type != m_object && event->body.type != m_blank) continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype == m_set) {
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(object, m_property, &property, m_value, &value, 0);
            if (property && value && property->type == m_urid)
                collectProperty(reinterpret_cast<const LV2_Atom_URID*>(property)->body, value);
        } else if (object->body.otype == m_put) {
            // A patch:Put carries many properties in one body object; each is passed on as if it
            // had come in a patch:Set of its own.
            const LV2_Atom* body = nullptr;
            lv2_atom_object_get(object, m_body, &body, 0);
            if (!body || (body->type != m_object && body->type != m_blank)) continue;
            LV2_ATOM_OBJECT_FOREACH(reinterpret_cast<const LV2_Atom_Object*>(body), property)
            collectProperty(property->key, &property->value);
        }
    }
}

// Properties that are no parameter of the plug-in are left out first, so they take no room in the
// ring. One too large for the reserved buffer is dropped, since growing it would allocate on the
// render thread.
void ParameterMessages::collectProperty(LV2_URID property, const LV2_Atom* value) {
    if (std::ranges::find(m_ids, property) == m_ids.end()) return;
    const size_t size = sizeof property + lv2_atom_total_size(value);
    if (size > m_reply.capacity()) return;
    m_reply.resize(size);
    std::memcpy(m_reply.data(), &property, sizeof property);
    std::memcpy(m_reply.data() + sizeof property, value, size - sizeof property);
    (void)m_replies.write(static_cast<uint32_t>(size), m_reply.data()); // a full ring drops it
}

// Called with m_ownerLock held. Replies are taken oldest first, so the last one for a parameter is
// the one that stays.
void ParameterMessages::takeReplies() {
    while (m_replies.read(m_replyRead)) {
        LV2_URID property = 0;
        if (m_replyRead.size() < sizeof property + sizeof(LV2_Atom)) continue;
        std::memcpy(&property, m_replyRead.data(), sizeof property);
        const auto* atom = reinterpret_cast<const LV2_Atom*>(m_replyRead.data() + sizeof property);
        // An unknown id gives the end of m_ids, which equals the number of parameters and fails
        // the bound below.
        const auto index = static_cast<size_t>(std::ranges::find(m_ids, property) - m_ids.begin());
        if (const auto value = decode(atom); value && index < m_parameters.size())
            m_values.insert_or_assign(m_parameters[index].uri, Held{*value, true});
    }
}

std::optional<ParameterValue> ParameterMessages::decode(const LV2_Atom* atom) const {
    const auto* body = reinterpret_cast<const char*>(atom + 1);
    // The atom's size counts the closing null, which strnlen leaves out; it also stops at that
    // size when there is no null.
    if (atom->type == m_path || atom->type == m_string) return std::string(body, strnlen(body, atom->size));
    const auto read = [&]<typename T>(T) -> std::optional<ParameterValue> {
        if (atom->size < sizeof(T)) return std::nullopt;
        T number;
        // Copied rather than read in place: in a reply the body starts at byte 12, after the
        // 4-byte id and the 8-byte atom header, which is not aligned for a double or a 64-bit
        // integer.
        std::memcpy(&number, body, sizeof number);
        return static_cast<double>(number);
    };
    if (atom->type == m_float) return read(float());
    if (atom->type == m_double) return read(double());
    // An atom Bool has a 32-bit body like an Int, so true comes back as the number 1.
    if (atom->type == m_int || atom->type == m_bool) return read(int32_t());
    if (atom->type == m_long) return read(int64_t());
    return std::nullopt;
}

std::optional<ParameterValue> ParameterMessages::value(const std::string& uri) {
    std::lock_guard lock(m_ownerLock);
    // Drained before the lookup, or a report still in the ring would be missed.
    takeReplies();
    const auto found = m_values.find(uri);
    return found == m_values.end() ? std::nullopt : std::optional(found->second.value);
}

bool ParameterMessages::reported(const std::string& uri) {
    std::lock_guard lock(m_ownerLock);
    takeReplies();
    const auto found = m_values.find(uri);
    // False also for a parameter with no value held; send and remember both clear the mark.
    return found != m_values.end() && found->second.reported;
}

} // namespace plugins
