/*
 * Sets the tags, interleaves the channels and writes them through one libsndfile handle.
 */
#include "testsupport/TaggedSoundFile.h"

#include <gtest/gtest.h>
#include <sndfile.h>

namespace testsupport {

void writeTaggedSoundFile(const std::string& path, int format, int rate,
                          const std::vector<std::vector<float>>& channels, const SoundFileTags& tags) {
    // A failed ASSERT returns from this function only; the calling test is marked failed but runs
    // on.
    ASSERT_FALSE(channels.empty());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(channels.size());
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The tags go in ahead of the audio, because not every format can take them once samples are
    // written.
    for (const auto& [kind, text] : {std::pair{SF_STR_TITLE, &tags.title},
                                     {SF_STR_ARTIST, &tags.artist},
                                     {SF_STR_ALBUM, &tags.album},
                                     {SF_STR_COMMENT, &tags.comment},
                                     {SF_STR_DATE, &tags.date},
                                     {SF_STR_GENRE, &tags.genre}})
        if (!text->empty()) sf_set_string(file, kind, text->c_str());
    // The first channel's length is used for all, which is why they must be equally long.
    const size_t frames = channels[0].size();
    std::vector<float> interleaved;
    // Channels {1, 2} and {3, 4} become 1, 3, 2, 4.
    interleaved.reserve(frames * channels.size());
    for (size_t i = 0; i < frames; ++i)
        for (const auto& channel : channels)
            interleaved.push_back(channel[i]);
    const auto written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    EXPECT_EQ(written, static_cast<sf_count_t>(frames)) << path;
}

} // namespace testsupport
