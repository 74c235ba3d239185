#include "vesk/audiofile/AudioFileReader.h"

#include <new>
#include <stdexcept>

namespace vesk {

Result<SampleChunk> AudioFileReader::readSampleChunkWithSize(Int64 n) {
    SampleChunk chunk;
    status read = readSampleChunkWithSize(n, chunk);
    if (!read) return read.error();
    return chunk;
}

status AudioFileReader::readSampleChunkWithSize(Int64 n, SampleChunk& chunk) {
    // A damaged header can ask for more memory than there is; that ends this read, not the program.
    try {
        return readChunk(n, chunk);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return PXO_ERROR(31,
                     "There is not enough memory to read the file: its format asks for more samples at once "
                     "than this machine can hold.");
}

} // namespace vesk
