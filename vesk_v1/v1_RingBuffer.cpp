/*
 * Supplies the rule by which the older rings judge the size of a write, as a policy holding one
 * function that answers true to refuse.
 */
#include "vesk_v1/v1_RingBuffer.h"

#include "vesk_v1/v1_Utils.h"

#include <source_location>

namespace v1_vesk {

namespace {
bool refusesOlderWrite(Int64 n, Int64 capacity, const std::source_location& where) {
    if (n > capacity)
        utils::log::misuse(where.function_name(), static_cast<int>(where.line()),
                           "size of data is bigger than buffer capacity!");
    // Zero and negative sizes both go on to the refusal.
    if (n > 0) return false;
    utils::log::log("writing 0 elements?\n");
    return true;
}
} // namespace

const vesk::ring::WritePolicy kRingWrites{&refusesOlderWrite};

} // namespace v1_vesk
