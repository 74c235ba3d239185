#pragma once
// What an idle tick of the waveform host found: the active revision and the document's stored
// cursor. A later tick that finds the same, with nothing asked of it meanwhile, has nothing to do;
// finding out takes no lock another thread holds and walks no block list. Main thread.
#include "morva/project/MorvaProject.h"

#include <optional>

struct ZBIdleTickMark {
    vesk::WaveDocumentRevisionID revision;
    vesk::Int64 storedCursor = 0;

    bool operator==(const ZBIdleTickMark&) const = default;

    // Nothing while the document plays or records: every tick then has work.
    static std::optional<ZBIdleTickMark> of(const MorvaProject& project, const vesk::WaveDocument& document) {
        if (document.transportState() != vesk::TransportState::Idle) return std::nullopt;
        return ZBIdleTickMark{project.activeRevisionID(), document.storedCursorPosition()};
    }
};
