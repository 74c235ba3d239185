/*
 * Answers questions about a bundle from a document that inspectFile() loads and keeps, and
 * converts lengths between sample rates. A kept document is the sign of success: without one, the
 * length and format getters return false and leave their argument as it was. lengthAtRate() also
 * serves the bundle reader, so both give the same length for the same output rate.
 */
#include "vesk_v1/v1_RIXFileInspector.h"

#include "vesk_v1/v1_RIXAudioFileReader.h"
#include "vesk_v1/v1_WaveDocument.h"

#include <cmath>
#include <limits>

namespace v1_vesk {

// 1000 frames taken from 44100 to 48000 Hz scale to about 1088.4 and round to 1088.
Int64 lengthAtRate(Int64 frames, float fromRate, float toRate) {
    // Written as negated comparisons so that a NaN rate fails them too and gives 0.
    if (!(fromRate > 0) || !std::isfinite(toRate) || !(toRate > 0)) return 0;
    // Doubles keep every frame count exact where float arithmetic would round long files.
    const double scaled = std::round(static_cast<double>(frames) * (static_cast<double>(toRate) / fromRate));
    // Beyond the 64-bit range the conversion is undefined: the length saturates.
    constexpr double kTwoToThe63 = 9223372036854775808.0;
    // 2^63 is one past the largest Int64, hence >= here, while -2^63 still fits, hence the strict
    // comparison below.
    if (scaled >= kTwoToThe63) return std::numeric_limits<Int64>::max();
    if (scaled < -kTwoToThe63) return std::numeric_limits<Int64>::min();
    return static_cast<Int64>(scaled);
}

RIXFileInspector::RIXFileInspector() = default;
RIXFileInspector::~RIXFileInspector() = default;

bool RIXFileInspector::inspectFile(const std::string& path) {
    m_path = path;
    m_document = WaveDocument::create();
    // The format is judged only after a successful load; an empty text from that check is what
    // counts as success.
    m_problem = m_document->loadFromPath(path, BundleAccess::ReadOnly)
                    ? bundleFormatProblem(m_document->audioClip()->audioFormat())
                    : m_document->loadProblem();
    if (m_problem.empty()) return true;
    // Drops the document so that the getters answer false, even if an earlier file was inspected
    // successfully.
    m_document.reset();
    return false;
}

bool RIXFileInspector::getTitle(std::string&) {
    return false;
}
bool RIXFileInspector::getArtist(std::string&) {
    return false;
}
bool RIXFileInspector::getAlbum(std::string&) {
    return false;
}
bool RIXFileInspector::getTrackNumber(std::string&) {
    return false;
}
bool RIXFileInspector::getYear(std::string&) {
    return false;
}
bool RIXFileInspector::getGenre(std::string&) {
    return false;
}

bool RIXFileInspector::getDurationInSeconds(double& seconds) {
    if (!m_document) return false;
    seconds = m_document->lengthInSeconds();
    return true;
}

bool RIXFileInspector::getLengthInFrames(Int64& frames) {
    if (!m_document) return false;
    frames = m_document->lengthInFrames();
    return true;
}

bool RIXFileInspector::getLengthInFramesUsingAudioFormat(const AudioFormat& format, Int64& frames) {
    if (!m_document) return false;
    // Only the sample rate of the wanted format counts; its sample width and channels do not
    // change the number of frames.
    frames = lengthAtRate(m_document->lengthInFrames(), m_document->audioClip()->audioFormat().sampleRate,
                          format.sampleRate);
    return true;
}

bool RIXFileInspector::getAudioFormat(AudioFormat& format) {
    if (!m_document) return false;
    format = m_document->audioClip()->audioFormat();
    return true;
}

} // namespace v1_vesk
