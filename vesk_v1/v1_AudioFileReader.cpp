/*
 * Lets the older readers pull chunks from an engine reader, with failure and end of data answered
 * alike.
 */
#include "vesk_v1/v1_AudioFileReader.h"

#include "vesk/audiofile/AudioFileReader.h"
#include "vesk_v1/v1_Utils.h"

#include <algorithm>

namespace v1_vesk {

SampleChunk AudioFileReader::readFromEngineReader(vesk::AudioFileReader& reader, bool isOpen,
                                                  Int64 frames) const {
    SampleChunk chunk;
    if (isOpen) {
        const vesk::status read = reader.readSampleChunkWithSize(frames, chunk);
        if (read) return chunk;
        VESK_WARN("%s", read.error().description.c_str());
    }
    // A partly filled chunk is dropped. The max stops a negative channel count from becoming a
    // huge size.
    return SampleChunk(static_cast<size_t>(std::max(m_outputFormat.channelCount, 0)));
}

} // namespace v1_vesk
