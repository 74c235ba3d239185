#include "morva/project/MorvaProjectError.h"

#include <sstream>

namespace morva {
namespace {

pxo::Error projectError(const char* signature, ProjectErrorCode code, const std::string& description) {
    return pxo::Error(static_cast<int32_t>(code), pxo::errorContext(signature, __FILE__, __LINE__),
                      description);
}

std::string describe(const vesk::Range& range) {
    std::ostringstream text;
    text << "[" << range.begin() << ", " << range.end() << ") on ";
    if (range.m_validForAllChanels) {
        text << "all channels";
    } else {
        text << "channels {";
        for (size_t i = 0; i < range.m_validChannels.size(); ++i)
            text << (i ? ", " : "") << range.m_validChannels[i];
        text << "}";
    }
    return text.str();
}

} // namespace

pxo::Error unknownRevisionError(const char* signature, vesk::WaveDocumentRevisionID revision) {
    return projectError(signature, ProjectErrorCode::UnknownRevision,
                        "The document has no revision " + std::to_string(revision.value) + "!");
}

pxo::Error busyError(const char* signature, const std::string& command) {
    return projectError(signature, ProjectErrorCode::Busy,
                        "Another long operation is still running; " + command + " has to wait for it!");
}

pxo::Error invalidRangeError(const char* signature, const vesk::Range& range, vesk::Int64 channelCount) {
    return projectError(signature, ProjectErrorCode::InvalidRange,
                        "The range " + describe(range) + " is not valid in a document of " +
                            std::to_string(channelCount) + " channels!");
}

} // namespace morva
