// The messages by which a host sets a plug-in's parameters and hears what it holds: patch:Set
// events into the plug-in's control atom input, and the patch:Set and patch:Put events it writes to
// its notify output. The owner queues and reads, from any thread, under a lock of its own that the
// render thread never takes; the render thread moves the messages in and the replies out through
// lock-free rings, allocating nothing.
#pragma once

#include "platform/plugins/MessageRing.h"
#include "platform/plugins/PluginPorts.h"

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plugins {

class ParameterMessages {
public:
    ParameterMessages(std::vector<ParameterInfo> parameters, LV2_URID_Map* map);
    ParameterMessages(const ParameterMessages&) = delete;
    ParameterMessages& operator=(const ParameterMessages&) = delete;

    const std::vector<ParameterInfo>& parameters() const { return m_parameters; }
    const ParameterInfo* find(const std::string& uri) const;

    // Whether the parameter is writable and the value of its kind: a path that is not empty, a
    // finite number.
    bool accepts(const std::string& uri, const ParameterValue& value) const;
    // Owner: queues a patch:Set of a writable parameter to a value of its kind for the next run;
    // false for anything else and when the messages not yet run leave no room.
    bool send(const std::string& uri, const ParameterValue& value);
    // Owner: holds a value the plug-in was given another way (restored state), as if it had been sent.
    void remember(const std::string& uri, const ParameterValue& value);
    // Owner: what the plug-in last reported, else what was last sent; none when neither happened.
    std::optional<ParameterValue> value(const std::string& uri);
    // Owner: whether the plug-in itself reported the parameter since it was last sent.
    bool reported(const std::string& uri);
    // What a patch:Set atom of at most size bytes (an interface's message) sets: one of the
    // plug-in's parameters and its value; none for any other message. Any thread.
    std::optional<std::pair<std::string, ParameterValue>> setBy(const LV2_Atom* atom, uint32_t size) const;
    // Whether queued messages wait for a run.
    bool waiting() const { return !m_messages.empty(); }

    // Render: appends the queued messages to a control input sequence of that many bytes of room.
    void deliver(LV2_Atom_Sequence* control, uint32_t room);
    // Render: keeps what a notify output sequence says of the parameters for the owner.
    void collect(const LV2_Atom_Sequence* notify);

private:
    static constexpr size_t kRingBytes = 8192;

    void collectProperty(LV2_URID property, const LV2_Atom* value);
    void takeReplies();
    std::optional<ParameterValue> decode(const LV2_Atom* atom) const;

    std::vector<ParameterInfo> m_parameters;
    std::vector<LV2_URID> m_ids; // by parameter
    LV2_URID_Map* m_map;
    LV2_URID m_object, m_blank, m_sequence, m_set, m_put, m_property, m_value, m_body, m_urid;
    LV2_URID m_path, m_string, m_float, m_double, m_int, m_long, m_bool;

    MessageRing m_messages{kRingBytes}; // owner to render: whole events
    MessageRing m_replies{kRingBytes};  // render to owner: a property id, then its value atom
    std::vector<std::byte> m_message;   // render only: room for the largest message
    std::vector<std::byte> m_reply;     // render only: the reply being written
    std::mutex m_ownerLock;             // the owner's side: the rings' ends, the values
    std::vector<std::byte> m_replyRead; // owner only
    struct Held {
        ParameterValue value;
        bool reported = false;
    };
    std::map<std::string, Held> m_values; // owner only, by URI
};

} // namespace plugins
