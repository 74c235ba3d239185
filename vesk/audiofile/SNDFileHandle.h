// One sound file open in the sound-file library, closed (and, when written, finished) when the
// handle goes. Opening without the library fails like any other open, with its own reason.
#pragma once

#include "vesk/foundation/SndfileLibrary.h"

namespace vesk {

class SNDFileHandle {
public:
    // Opens the file at path for reading.
    explicit SNDFileHandle(const char* path);
    // Creates a file of the given format written through io, which the library copies.
    SNDFileHandle(SF_VIRTUAL_IO& io, void* user, int format, int channels, int sampleRate);
    ~SNDFileHandle();
    SNDFileHandle(const SNDFileHandle&) = delete;
    SNDFileHandle& operator=(const SNDFileHandle&) = delete;

    // Null when the open failed.
    SNDFILE* rawHandle() const { return m_file; }
    int error() const;
    const char* strError() const;

    sf_count_t frames() const { return m_info.frames; }
    int format() const { return m_info.format; }
    int channels() const { return m_info.channels; }
    int samplerate() const { return m_info.samplerate; }

    // Each answers as the library does for a file that failed to open when this one did.
    int command(int command, void* data, int size);
    sf_count_t readf(float* frames, sf_count_t count);
    sf_count_t write(const float* samples, sf_count_t count);
    sf_count_t seek(sf_count_t frames, int whence);
    int setString(int field, const char* text);
    const char* getString(int field) const;

    // Whether the library can write a file described by info; false without the library.
    static bool formatCheck(const SF_INFO& info);

private:
    const SndfileLibrary* m_library = sndfileLibrary();
    // errno when the file did not open.
    int m_openError = 0;
    SNDFILE* m_file = nullptr;
    SF_INFO m_info{};
};

} // namespace vesk
