// The abstract reader every sound-file import goes through, and its import options.
// A reader is owned by one import (shared pointer) and used by one thread at a time; it takes no
// locks. Calling order: setOutputFormat, open, inputFileSizeInOutputFormatFrames (progress only),
// readSampleChunkWithSize until a chunk without lists or with an empty first list, close.
// A whole-file loop passes the same chunk to the filling overload each time: the reader then
// reuses its memory and allocates nothing once the loop runs.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <memory>

namespace vesk {

struct AudioFileReaderFlags {
    // Read the file as headerless 32-bit float samples whatever its extension.
    bool raw = false;
    // Rate, channels and width of headerless sample data; read only by the raw reader.
    AudioFormat rawFormat = formats::k44Khz32BitStereo;
    bool reserved = false; // nothing reads it
};

class AudioFileReader {
public:
    // A new, unopened reader for path, or null when the file is of no readable kind (the caller
    // tells the user). WAVE, AIFF, Ogg and FLAC files are probed with the sound-file library first;
    // a file it opens but gets no samples from goes to the platform reader.
    static std::shared_ptr<AudioFileReader> AudioFileReaderForFile(const Path& path,
                                                                   const AudioFileReaderFlags& flags);

    virtual ~AudioFileReader() = default;

    // The next chunk in the output format, at most about n output frames (at least the output of
    // one file frame, however far the rates lie apart). A chunk with no lists or an empty first
    // list is the end of the file; a read or conversion failure, running out of memory included,
    // is an error. Every chunk is new memory, which the allocator may hand back to the system when
    // it is let go: for single reads, never a whole-file loop.
    Result<SampleChunk> readSampleChunkWithSize(Int64 n);
    // The same, filled into `chunk` in place of its content, reusing its lists' memory. After a
    // failure the chunk's content is unspecified.
    status readSampleChunkWithSize(Int64 n, SampleChunk& chunk);
    // The file's length in output frames; an estimate for progress only.
    virtual Int64 inputFileSizeInOutputFormatFrames() = 0;
    virtual status open(Path path, AudioFileReaderFlags flags) = 0;
    virtual void close() = 0;

    const AudioFormat& outputFormat() const { return m_outputFormat; }
    // Must be set before open; samples are always 32-bit float (4 bytes).
    void setOutputFormat(const AudioFormat& format) { m_outputFormat = format; }

protected:
    // What the reading calls above run: fills `chunk` as they describe; may throw only on memory.
    virtual status readChunk(Int64 n, SampleChunk& chunk) = 0;

    AudioFormat m_outputFormat;
};

} // namespace vesk
