#include "vesk/audiofile/SNDFileHandle.h"

#include "platform/foundation/File.h"

#include <cerrno>
#include <cstring>

namespace vesk {

SNDFileHandle::SNDFileHandle(const char* path) {
    if (!m_library) return;
    // The library opens by name and would wait for ever on a FIFO; it reads the descriptor of
    // what was checked to be a regular file instead.
    foundation::File opened;
    if (!opened.open(path, foundation::File::Mode::Read)) {
        m_openError = errno;
        return;
    }
    // The library owns the descriptor from here: it closes it at sf_close, and also when it cannot
    // open the file, whatever it is told. Kept here as well, it would be closed twice, the second
    // time perhaps under another thread's file.
    m_file = m_library->sf_open_fd(opened.release(), SFM_READ, &m_info, SF_TRUE);
}

SNDFileHandle::SNDFileHandle(SF_VIRTUAL_IO& io, void* user, int format, int channels, int sampleRate) {
    m_info.format = format;
    m_info.channels = channels;
    m_info.samplerate = sampleRate;
    if (m_library) m_file = m_library->sf_open_virtual(&io, SFM_WRITE, &m_info, user);
}

SNDFileHandle::~SNDFileHandle() {
    if (m_file) m_library->sf_close(m_file);
}

int SNDFileHandle::error() const {
    return m_library && !m_openError ? m_library->sf_error(m_file) : SF_ERR_SYSTEM;
}

const char* SNDFileHandle::strError() const {
    if (m_openError) return std::strerror(m_openError);
    return m_library ? m_library->sf_strerror(m_file) : kSndfileLibraryMissing;
}

int SNDFileHandle::command(int command, void* data, int size) {
    return m_file ? m_library->sf_command(m_file, command, data, size) : 0;
}

sf_count_t SNDFileHandle::readf(float* frames, sf_count_t count) {
    return m_file ? m_library->sf_readf_float(m_file, frames, count) : 0;
}

sf_count_t SNDFileHandle::write(const float* samples, sf_count_t count) {
    return m_file ? m_library->sf_write_float(m_file, samples, count) : 0;
}

sf_count_t SNDFileHandle::seek(sf_count_t frames, int whence) {
    return m_file ? m_library->sf_seek(m_file, frames, whence) : -1;
}

int SNDFileHandle::setString(int field, const char* text) {
    return m_file ? m_library->sf_set_string(m_file, field, text) : SF_ERR_UNRECOGNISED_FORMAT;
}

const char* SNDFileHandle::getString(int field) const {
    return m_file ? m_library->sf_get_string(m_file, field) : nullptr;
}

bool SNDFileHandle::formatCheck(const SF_INFO& info) {
    const SndfileLibrary* library = sndfileLibrary();
    SF_INFO checked = info;
    return library && library->sf_format_check(&checked);
}

} // namespace vesk
