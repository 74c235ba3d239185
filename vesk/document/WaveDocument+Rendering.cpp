// Read-only views of a revision's audio for drawing: waveform peaks, raw samples shaped as peaks,
// overview magnitudes, and the plain frame read other operations build on.
#include "vesk/document/WaveDocument.h"

#include "vesk/storage/AudioClip.h"


namespace vesk {


Int64 WaveDocument::readSamples(WaveDocumentRevisionID revision, Range range, SampleChunk& out) const {
    return m_audioClip->readSamples(audioClipRevisionIDByDocumentRevisionID(revision), range.m_begin,
                                    range.m_length, out);
}

} // namespace vesk
