// Saving the older document in place or under a new bundle path, and creating a new bundle.
#include "vesk_v1/v1_BundleFormat.h"
#include "vesk_v1/v1_Utils.h"
#include "vesk_v1/v1_WaveDocument.h"

namespace v1_vesk {

bool WaveDocument::save() {
    if (!m_audioClip) V1_MISUSE("WaveDocument::save: no audio clip!");
    return v1_save();
}

void WaveDocument::flushBuffersToDisk() {
    if (!m_audioClip) V1_MISUSE("WaveDocument::flushBuffersToDisk(): no audio clip!");
    m_audioClip->flushBuffersToDisk();
}

void WaveDocument::rebaseAtPath(const std::string& path) {
    utils::log::log("WaveDocument::rebaseAtPath(%s)\n", path.c_str());
    if (!m_audioClip) V1_MISUSE("WaveDocument::rebaseAtPath(): no audio clip!");
    m_path = path;
    if (!m_audioClip->reabseAtPath(path + kClipSubpath))
        VESK_WARN("WaveDocument::rebaseAtPath(): the sample files in %s cannot be opened", path.c_str());
}

bool WaveDocument::saveToPath_async(const std::string& path, std::function<void(std::string)> begin,
                                    std::function<void(double)> progress,
                                    std::function<void(bool, std::string)> finish) {
    if (!m_audioClip) V1_MISUSE("WaveDocument::saveToPath(): no audio clip!");
    if (m_transport->transportState() != WaveDocumentTransport::State::Idle) return false;
    m_fileOperationQueue->async([self = shared_from_this(), path, begin = std::move(begin),
                                 progress = std::move(progress), finish = std::move(finish)] {
        self->performEventCallback(begin, path);
        const std::string oldPath = self->m_path;
        self->flushBuffersToDisk();
        self->performEventCallback(progress, 0.2);
        // The shared copy refuses the bundle itself or a place inside it, so the bundle stays whole.
        const bool copied = utils::fs::copyItemAtPath(oldPath, path);
        self->performEventCallback(progress, 0.4);
        if (!copied) {
            self->performEventCallback(finish, false, path);
            return;
        }
        self->performEventCallback(progress, 0.6);
        self->rebaseAtPath(path);
        self->performEventCallback(progress, 0.8);
        const bool saved = self->save();
        // A copy that cannot be saved is not where the document lives: it goes back to its bundle.
        if (!saved) self->rebaseAtPath(oldPath);
        self->performEventCallback(progress, 1.0);
        self->performEventCallback(finish, saved, path);
    });
    return true;
}

bool WaveDocument::createAtPathWithFormat(const std::string& path, const AudioFormat& format,
                                          const AudioFormat& playbackFormat) {
    utils::log::log("WaveDocument::createAtPathWithFormat(%s)\n", path.c_str());
    if (m_audioClip) V1_MISUSE("WaveDocument::createAtPath(): audio clip already exists in document!");
    if (AudioFileTypeByFilename(path) != AudioFileTypeRIX) {
        VESK_WARN("WaveDocument::createAtPath(): path does not point to .rix document: %s", path.c_str());
        return false;
    }
    // The clip stores 4-byte samples of one or two channels at a rate a stored document may state.
    if (format.bytePerSample != 4 || format.channelCount < 1 || format.channelCount > kChannelSlots ||
        !(format.sampleRate > 0) || format.sampleRate > 768000) {
        VESK_WARN("WaveDocument::createAtPath(): no document can hold the format %s",
                  format.to_string().c_str());
        return false;
    }
    m_path = path;
    const bool created = v1_createAtPath(path, format, playbackFormat);
    if (created) m_savedRevisionUID = m_activeRevisionUID;
    return created;
}

} // namespace v1_vesk
