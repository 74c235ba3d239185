// Writes a sound file with libsndfile, tags included: the fixture for tests of reading tags and
// importing files, written by a library other than ours.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Empty fields are left out of the file.
struct SoundFileTags {
    std::string title{};
    std::string artist{};
    std::string album{};
    std::string comment{};
    std::string date{};
    std::string genre{};
};

// `format` is libsndfile's (major type | sample encoding); `channels` holds one list of samples per
// channel, all of one length. Fails the calling test when the file cannot be written.
void writeTaggedSoundFile(const std::string& path, int format, int rate,
                          const std::vector<std::vector<float>>& channels, const SoundFileTags& tags = {});

} // namespace testsupport
