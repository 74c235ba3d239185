// Private helpers shared by the reading and writing halves of ExtAudioFile.
#pragma once

#include "platform/audiofile/ExtAudioFile.h"

#include "platform/audiofile/FFmpegLibrary.h"

#include <string>
#include <vector>

namespace audiofile::detail {

// "file:" + path, so that a path that looks like a URL still names a local file.
std::string localURL(const std::string& path);
// Options that allow the file protocol only.
AVDictionary* localOnlyOptions();

Status statusFromAVError(int error, Status fallback);

// A converter from one interleaved or planar layout to another. Mono spreads to every channel at
// full level and several channels fold to mono by their mean; counts with no speaker layout keep
// their first channels; other changes use FFmpeg's mixing.
SwrContext* makeConverter(int inChannels, AVSampleFormat inFormat, int inRate, int outChannels,
                          AVSampleFormat outFormat, int outRate, const ConverterSettings& settings);

bool isPCM(AVCodecID id);

// Info-dictionary keys to the container's tag names and back.
AVDictionary* containerTags(FileTypeID type, const InfoDictionary& info);
void addInfoFromTags(const AVDictionary* tags, InfoDictionary& info);

} // namespace audiofile::detail

struct audiofile::ExtAudioFile::Impl {
    virtual ~Impl() = default;
    virtual StreamDescription fileDataFormat() const = 0;
    virtual Status setClient(const StreamDescription& format) = 0;
    virtual void converterChanged() {}
    virtual Status close() { return kNoErr; }
    StreamDescription client;
    bool clientSet = false;
    ConverterSettings converter;
};
