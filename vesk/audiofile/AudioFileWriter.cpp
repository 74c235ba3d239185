#include "vesk/audiofile/AudioFileWriter.h"

namespace vesk {

std::string trackNumberText(const std::string& trackNumber, const std::string& trackCount) {
    if (trackNumber.empty())
        return {};
    // "3/12" already holds its count, and "3" with no count stays "3": never "3/1212" nor "3/".
    if (trackNumber.find('/') != std::string::npos || trackCount.empty())
        return trackNumber;
    return trackNumber + "/" + trackCount;
}

} // namespace vesk
