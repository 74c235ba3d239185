/*
 * Turns a drag, made in either direction, into a selection with ordered ends: a drag from 900 back
 * to 400 gives begin 400, length 500.
 */
#include "morva/waveform/ZBWaveViewSelectionData.h"

#include <algorithm>

vesk::Selection ZBWaveViewSelectionData::to_selection() const {
    const vesk::Int64 begin = std::min(selectionStart, selectionEnd);
    const vesk::Int64 length = std::max(selectionStart, selectionEnd) - begin;
    if (selectingOverAllChannels) return vesk::Selection{vesk::Range(begin, length)};
    return vesk::Selection{vesk::Range(begin, length, validForChannels)};
}
