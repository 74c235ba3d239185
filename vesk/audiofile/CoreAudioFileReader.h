// Reads every sound file the other readers do not take (AAC, CAF, MPEG-4 audio, MP3, the audio of
// MPEG-4 and QuickTime video, and WAVE, AIFF, Ogg or FLAC files the sound-file library could not
// read) through the platform audio-file layer, which decodes and converts rate and channels to the
// output format. Owned by one import and used by its thread only; its failures explain themselves
// at length, in message boxes and error texts, because they reach the user.
#pragma once

#include "platform/audiofile/ExtAudioFile.h"
#include "vesk/audiofile/AudioFileReader.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

class CoreAudioFileReader : public AudioFileReader {
public:
    // Made and ended here, not inline, so that code making one never calls the platform layer's
    // ExtAudioFile itself: only this library links it.
    CoreAudioFileReader();
    ~CoreAudioFileReader() override;

    // The file's length at the output rate, truncated: exactly the frames reading delivers.
    Int64 inputFileSizeInOutputFormatFrames() override;
    status open(Path path, AudioFileReaderFlags flags) override;
    void close() override;

    // The file's rate, channels and bytes per sample (0 for compressed data), set by open.
    const AudioFormat& inputFormat() const { return m_inputFormat; }
    // The open file's converter settings; default settings when no file is open.
    audiofile::ConverterSettings converterSettings() const;
    // Moves the read position to a frame of the file; false when no file is open or it refuses.
    bool seek(Int64 frame);
    // What the incompatible-file report calls the program that cannot understand a file ("the app"
    // unless set): the older generation's reader names the older product.
    void setReaderName(std::string name) { m_readerName = std::move(name); }

protected:
    status readChunk(Int64 n, SampleChunk& chunk) override;

private:
    // The length the file states when its sound-data chunk runs past its end; 0 when unknown.
    double statedSeconds() const;
    std::unique_ptr<audiofile::ExtAudioFile> m_file;
    Path m_path;
    AudioFormat m_inputFormat;
    Int64 m_framesRead = 0;             // output frames delivered
    std::optional<pxo::Error> m_damage; // met by the layer, reported on the next read
    Int64 m_soundBytesMissing = 0;      // what the sound-data chunk states beyond the file's end
    std::vector<float> m_interleaved;   // the layer's frames, reused from read to read
    std::string m_readerName = "the app";
};

// The text of the "cannot open" error: what the file is, its first and last bytes, size, path,
// URL and the platform's status.
std::string incompatibleFileDescription(const Path& path, audiofile::Status status,
                                        const std::string& readerName = "the app");

} // namespace vesk
