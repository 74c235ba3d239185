/*
 * Passes calls on an open file to the implementation in m_impl, which also stores the client
 * format and converter settings.
 */
#include "platform/audiofile/FFmpegSupport.h"

namespace audiofile {

ExtAudioFile::ExtAudioFile(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

ExtAudioFile::~ExtAudioFile() {
    // The status is lost here, so call close() first to learn whether finishing failed.
    close();
}

Status ExtAudioFile::close() {
    return m_impl->close();
}

StreamDescription ExtAudioFile::fileDataFormat() const {
    return m_impl->fileDataFormat();
}

StreamDescription ExtAudioFile::clientDataFormat() const {
    return m_impl->client;
}

ConverterSettings ExtAudioFile::converterSettings() const {
    return m_impl->converter;
}

Status ExtAudioFile::setConverterSettings(const ConverterSettings& settings) {
    m_impl->converter = settings;
    // A reader drops its converter here; the next slice builds one with the new settings.
    m_impl->converterChanged();
    return kNoErr;
}

Status ExtAudioFile::setClientDataFormat(const StreamDescription& format) {
    // Every field must match: 16-bit integer stereo is refused, float passes.
    if (format.sampleRate <= 0 || format.channelsPerFrame == 0 || format.channelsPerFrame > kMaxChannels ||
        format != floatClientFormat(format.sampleRate, format.channelsPerFrame))
        return kUnsupportedDataFormat;
    return m_impl->setClient(format);
}

} // namespace audiofile
