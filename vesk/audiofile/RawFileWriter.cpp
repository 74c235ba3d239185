/*
 * Writes interleaved float samples to a temporary file that takes the target's name only at close.
 * open wraps the descriptor from PendingFile in a buffered stream, writeSampleChunk appends to it,
 * and close flushes and closes the stream before it asks for the commit. Destroying the writer
 * without close abandons the export.
 */
#include "vesk/audiofile/RawFileWriter.h"

#include "vesk/audiofile/Interleaving.h"
#include "vesk/foundation/Log.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace vesk {

RawFileWriter::~RawFileWriter() {
    // Without close the export did not finish: the temporary file goes, an old file stays.
    if (m_file) std::fclose(m_file);
    m_target.discard();
}

status RawFileWriter::open(Path path, AudioFileWriterFlags flags) {
    if (!flags.interleaved)
        return PXO_ERROR(1, "RawFileWriter::open(): Non Interleaved Raw File Export is not supported!");
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    const int fd = m_target.create(path, flags.targetLinks, flags.existingTarget);
    m_refusalReason = fd < 0 ? errno : 0;
    if (fd >= 0) {
        m_file = ::fdopen(fd, "wb");
        // fdopen takes over the descriptor only when it succeeds; after a failure it still has to
        // be closed here.
        if (!m_file) ::close(fd);
    }
    if (!m_file) {
        m_target.discard();
        return PXO_ERROR(2, "RawFileWriter::open(): Could not open file for writing: " + path.string());
    }
    m_flags = flags;
    return true;
}

status RawFileWriter::writeSampleChunk(const SampleChunk& chunk, Int64& framesWritten) {
    framesWritten = 0;
    if (!m_file) return PXO_ERROR(1, "RawFileWriter::writeSampleChunk(): Out file is not open for writing!");
    if (!m_flags.interleaved)
        return PXO_ERROR(2, "RawFileWriter::writeSampleChunk(): Noninterleaved RAW export is not supported!");
    // An empty chunk counts as success with 0 frames, and leaving here also keeps the division
    // below from a zero list count.
    if (chunk.empty()) return true;
    interleaveInto(chunk, m_interleaved);
    const size_t written = std::fwrite(m_interleaved.data(), sizeof(float), m_interleaved.size(), m_file);
    // A part of a chunk missing from the file is a broken export, never a finished one.
    if (written != m_interleaved.size()) {
        m_refusalReason = errno;
        return PXO_ERROR(3, "RawFileWriter::writeSampleChunk(): only " + std::to_string(written) + " of " +
                                std::to_string(m_interleaved.size()) +
                                " samples were written: " + std::strerror(errno));
    }
    // Samples become frames: two lists of 512 give 1024 samples written, and 1024 / 2 = 512.
    framesWritten = static_cast<Int64>(written / chunk.size());
    return true;
}

void RawFileWriter::close() {
    if (!m_file) return;
    const bool flushed = std::fflush(m_file) == 0;
    // Kept apart from the flush so that the stream is closed even when flushing failed; either
    // failure makes the file incomplete.
    const bool closed = std::fclose(m_file) == 0;
    // Cleared so that a second close does nothing and the destructor does not close the stream
    // again.
    m_file = nullptr;
    m_closedWithFinishedFile = m_target.syncAndCommit(flushed && closed);
    if (!m_closedWithFinishedFile) m_refusalReason = errno;
    if (!m_closedWithFinishedFile)
        VESK_WARN("the raw export could not be finished, an existing file stays as it was: %s",
                  std::strerror(errno));
}

} // namespace vesk
