#include "vesk/audiofile/AudioFileType.h"

#include "vesk/foundation/Config.h"
#include "vesk/foundation/Utils.h"

#include <cstdio>
#include <map>

namespace vesk {

namespace {

// The fixed columns of every kind but the two whose entries come from the configuration.
struct FixedKind {
    AudioFileType type;
    const char* name;
    std::vector<Path> extensions;
};

const std::vector<FixedKind>& fixedKinds() {
    static const std::vector<FixedKind> kinds = {
        {AudioFileTypeUnknown, "Unknown Audio File Type", {"dat"}},
        {AudioFileTypeAAC, "Advanced Audio Coding (.aac)", {"aac"}},
        {AudioFileTypeCAF, "Core Audio Format (.caf)", {"caf"}},
        {AudioFileTypeM4A, "MPEG-4 Part 14 (.m4a)", {"m4a", "m4r"}},
        {AudioFileTypeWAV, "PCM Wave (.wav)", {"wav"}},
        {AudioFileTypeAIFF, "Aiff (.aiff)", {"aif", "aiff"}},
        {AudioFileTypeMP3, "MPEG-2 Audio Layer III (.mp3)", {"mp3"}},
        {AudioFileTypeOGG, "OGG Vorbis (.ogg)", {"ogg", "oga", "opus"}},
        {AudioFileTypeFLAC, "Flac Lossless (.flac)", {"flac"}},
        {AudioFileTypeAppleLossless, "Apple Lossless (.m4a)", {"m4a"}},
        {AudioFileTypeMP4, "MPEG 4 Video (.mp4)", {"mp4"}},
        {AudioFileTypeMOV, "Apple Quicktime Video (.mov)", {"mov"}},
        {AudioFileTypeRaw, "Raw Sample Data File", {"raw"}},
        {AudioFileTypeNorvan2File, "Norvan 2 File", {"rix"}},
        {AudioFileTypeMorvaFile, "Morva File", {"mrv"}},
    };
    return kinds;
}

const FixedKind* fixedKind(AudioFileType type) {
    for (const FixedKind& kind : fixedKinds())
        if (kind.type == type) return &kind;
    return nullptr;
}

} // namespace

std::string AudioFileTypeName(AudioFileType type) {
    // Read at every call: start-up replaces the engine's document names.
    if (type == AudioFileTypeWaveDocument) return cfg::waveDocumentHumanReadableName();
    if (type == AudioFileTypeMultiTrackProject) return cfg::multiTrackProjectHumanReadableName();
    const FixedKind* kind = fixedKind(type);
    return kind ? kind->name : "Unknown Audio File Type";
}

std::string AudioFileTypeHash(AudioFileType type) {
    const int number = (type >= AudioFileTypeUnknown && type <= AudioFileTypeMorvaFile) ? type : 0;
    char text[16];
    std::snprintf(text, sizeof text, "00 00 00 %02x", number);
    return text;
}

std::vector<Path> AudioFileTypeExtensions(AudioFileType type) {
    if (type == AudioFileTypeWaveDocument) return cfg::waveDocumentFileExtensions();
    if (type == AudioFileTypeMultiTrackProject) return {cfg::multiTrackProjectFileExtension()};
    const FixedKind* kind = fixedKind(type);
    return kind ? kind->extensions : std::vector<Path>{"dat"};
}

AudioFileType AudioFileTypeByExtension(const Path& extension) {
    const std::string key = utils::str::lowercase(extension.string());
    // The first entry of an extension wins ("m4a" stays MPEG-4 audio, never Apple Lossless);
    // only the configured document extensions override, also "mrv" and the multitrack one.
    // An empty configured extension is left out: it would claim files without an extension.
    std::map<std::string, AudioFileType> byExtension;
    auto add = [&](const std::string& ext, AudioFileType type) {
        if (!ext.empty()) byExtension.emplace(ext, type);
    };
    add("dat", AudioFileTypeUnknown);
    add(cfg::multiTrackProjectFileExtension().string(), AudioFileTypeMultiTrackProject);
    for (const FixedKind& kind : fixedKinds())
        for (const Path& ext : kind.extensions)
            add(ext.string(), kind.type);
    // AIFF-C is read as AIFF is; exports name their files .aif or .aiff.
    add("aifc", AudioFileTypeAIFF);
    for (const Path& ext : cfg::waveDocumentFileExtensions())
        if (!ext.empty()) byExtension[ext.string()] = AudioFileTypeWaveDocument;

    const auto found = byExtension.find(key);
    return found == byExtension.end() ? AudioFileTypeUnknown : found->second;
}

AudioFileType AudioFileTypeByFilename(const Path& path) {
    return AudioFileTypeByExtension(Path(utils::fs::pathExtension(path)));
}

} // namespace vesk
