// Helpers shared by the document's sample operations; private to vesk/document.
#pragma once

#include "vesk/document/WaveDocument.h"

#include <optional>

namespace vesk::operations {

inline const char* const kReadOnlyRevisionMessage = "Can not write to a read only revision!";

// What an edit needs to resume playback after it has stopped the transport.
struct StoppedTransport {
    bool wasPlaying = false;
    Int64 frame = 0;
    double seconds = 0;
};

// Stops a playing document (remembering where it was, in frames and seconds) and ends a
// recording; the recording is not resumed afterwards.
StoppedTransport stopTransport(const WaveDocument& document, WaveDocumentTransport& transport,
                               WaveDocumentRevisionID revision);

// Resumes at `frame` when the document was playing and the frame lies inside the revision.
void resumeTransportAtFrame(const WaveDocument& document, WaveDocumentTransport& transport,
                            WaveDocumentRevisionID revision, const StoppedTransport& stopped, Int64 frame);

// Resumes at the remembered time position at the revision's current sample rate.
void resumeTransportAtSameTime(const WaveDocument& document, WaveDocumentTransport& transport,
                               WaveDocumentRevisionID revision, const StoppedTransport& stopped);

// Raises the finish event with the revision, or with the failure (also posted), and returns the same
// outcome.
status finishRun(const WaveDocument& document, WaveDocumentRevisionID revision,
                 const std::optional<pxo::Error>& failure);

} // namespace vesk::operations
