// Samples a document's work could not put into its sample files. The store writes nowhere else,
// so the disk that holds them is full or refused them otherwise: the error is the disk's, and says
// in words which folder it is, the room free there and the room the rest of the work needs.
#pragma once

#include "vesk/dsp/AudioProcess.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"
#include "vesk/storage/AudioClip.h"

#include <optional>
#include <string>

namespace vesk {

// `error` told as the disk's fault. `what` names what did not go in ("the samples of “x.wav”"),
// `stored` is a path on the disk that refused it and `bytesNeeded` what the rest of the work needs.
pxo::Error samplesNotStored(pxo::Error error, const Path& stored, const std::string& what, Int64 bytesNeeded);
// The same for samples a long edit could not put into its scratch files, in the private temporary
// folder.
pxo::Error samplesNotStoredInScratch(pxo::Error error, const std::string& what, Int64 bytesNeeded);

// A whole-range process that failed over `document`: told as the disk's fault when its clip or its
// scratch file refused the samples (`what` names them), else `otherwise`.
pxo::Error processNotStored(const AudioProcess& process, const Path& document, const std::string& what,
                            Int64 bytesNeeded, pxo::Error otherwise);

// What one run writes into a clip revision on this thread. It stays when the run ends, unless the
// disk refuses one of the run's stores: giveBack() then puts back all the run wrote (see
// AudioClip::WholeEdit), so the refusal told after it names the room the run started with, and a
// smaller edit finds it free.
class RunWrites {
public:
    RunWrites(AudioClip& clip, AudioClipRevisionID revision) : m_edit(std::in_place, clip, revision) {}
    ~RunWrites() {
        if (m_edit) m_edit->keep();
    }
    RunWrites(const RunWrites&) = delete;
    RunWrites& operator=(const RunWrites&) = delete;

    void giveBack() { m_edit.reset(); }

private:
    std::optional<AudioClip::WholeEdit> m_edit;
};

} // namespace vesk
