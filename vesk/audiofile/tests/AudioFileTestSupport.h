// Fixtures for the sound-file tests: a private directory (the file layer's), test signals, files written with
// libsndfile directly (not through our writers), whole-file reads and independent tools.
#pragma once

#include "testsupport/ExternalTool.h"
#include "testsupport/TaggedSoundFile.h"
#include "testsupport/TempDir.h"
#include "vesk/audiofile/AudioFileReader.h"
#include "vesk/audiofile/AudioFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sndfile.h>
#include <string>

namespace vesk::test {

using testsupport::runTool;
using testsupport::TempDir;
using testsupport::ToolRun;

inline std::string readBytes(const std::string& path) {
    return TempDir::readAll(path);
}
inline void writeBytes(const std::string& path, const std::string& bytes) {
    TempDir::writeAll(path, bytes);
}

// A ramp per channel that stays within ±0.9 and differs between channels, so lost, swapped or
// shifted samples show.
inline SampleChunk ramp(int channels, size_t frames) {
    SampleChunk chunk(static_cast<size_t>(channels), std::vector<float>(frames));
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
            chunk[c][i] = (static_cast<float>(i % 200) / 200.0f * 1.6f - 0.8f) * (c % 2 ? -1.0f : 1.0f) +
                          0.05f * static_cast<float>(c);
    return chunk;
}

// Writes chunk to path with libsndfile itself, in the given major/sub format.
inline void writeWithLibsndfile(const std::string& path, int format, int rate, const SampleChunk& chunk) {
    testsupport::writeTaggedSoundFile(path, format, rate, chunk);
}

// Export options that write text metadata, with non-ASCII text and a genre in lower case.
inline AudioFileWriterFlags withMetadata() {
    AudioFileWriterFlags flags;
    flags.writeMetadata = true;
    flags.metadata.title = "Café";
    flags.metadata.artist = "Ærø 北京";
    flags.metadata.album = "Plain Album";
    flags.metadata.comments = "Überall";
    flags.metadata.trackNumber = "3";
    flags.metadata.trackNumberMax = "12";
    flags.metadata.year = "2014";
    flags.metadata.genre = "rock";
    return flags;
}

// Exports samples through writer as the document does: formats, open, one slice of chunkFrames
// frames after another, close. The first failure is returned and the writer left unclosed.
inline status writeInSlices(AudioFileWriter& writer, const std::string& path, const AudioFormat& input,
                            const AudioFormat& output, const AudioFileWriterFlags& flags,
                            const SampleChunk& samples, size_t chunkFrames = 1000) {
    writer.setInputFormat(input);
    writer.setOutputFormat(output);
    status opened = writer.open(path, flags);
    if (!opened) return opened;
    const size_t frames = samples.empty() ? 0 : samples[0].size();
    for (size_t at = 0; at < frames; at += chunkFrames) {
        SampleChunk slice;
        for (const auto& list : samples)
            slice.emplace_back(list.begin() + static_cast<long>(at),
                               list.begin() + static_cast<long>(std::min(frames, at + chunkFrames)));
        Int64 written = -1;
        status ok = writer.writeSampleChunk(slice, written);
        if (!ok) return ok;
        EXPECT_EQ(written, static_cast<Int64>(slice[0].size()));
    }
    writer.close();
    return true;
}

// Reads until the reader reports the end; fails the test on an error or a malformed chunk.
inline SampleChunk readAll(AudioFileReader& reader, Int64 chunkFrames) {
    SampleChunk all;
    for (int guard = 0; guard < 100000; ++guard) {
        Result<SampleChunk> chunk = reader.readSampleChunkWithSize(chunkFrames);
        EXPECT_TRUE(chunk.has_value()) << chunk.error().description;
        if (!chunk || chunk.value().empty() || chunk.value().front().empty()) return all;
        if (all.empty()) all.resize(chunk.value().size());
        EXPECT_EQ(chunk.value().size(), all.size());
        for (size_t c = 0; c < all.size() && c < chunk.value().size(); ++c)
            all[c].insert(all[c].end(), chunk.value()[c].begin(), chunk.value()[c].end());
    }
    ADD_FAILURE() << "the reader never reported the end";
    return all;
}

} // namespace vesk::test
