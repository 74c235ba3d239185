#include "vesk/audiofile/SNDFileReader.h"

#include "platform/audiofile/ExtAudioFile.h"
#include "vesk/audiofile/ChannelOrder.h"
#include "vesk/audiofile/FileDamage.h"
#include "vesk/audiofile/FileDiagnostics.h"
#include "vesk/audiofile/Interleaving.h"
#include "vesk/audiofile/SampleRateLimits.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

#include <algorithm>
#include <vector>

namespace vesk {

namespace {

// Bytes a sample of the library's subtype takes in the file; 0 for a compressed one.
int sampleWidthInBytes(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

} // namespace

SNDFileReader::~SNDFileReader() {
    close();
}

status SNDFileReader::open(Path path, AudioFileReaderFlags) {
    // The library reads the first of several chained streams, or refuses them without a reason.
    if (auto chained = chainedOggRefusal(path)) return *chained;
    m_file = std::make_shared<SNDFileHandle>(path.c_str());
    if (!m_file->rawHandle() || m_file->error() != SF_ERR_NO_ERROR) {
        const std::string reason = m_file->strError();
        VESK_WARN("err: %s", reason.c_str());
        m_file.reset();
        pxo::Error error = PXO_ERROR(14, "The file located at '" + path.string() +
                                             "' couldn't be opened for reading because:\n\n" + reason +
                                             "\n\nFile Header: " + fileHeaderForDiagnostics(path));
        return utils::fs::pathExists(path) ? error : missingFileError(std::move(error), path);
    }
    // Integer data arrives as floats within -1..1; float data arrives as it is stored. (Scaling
    // float data for integer reads would make the library scan the whole file first.)
    m_file->command(SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);

    if (status rate = checkFileSampleRate(m_file->samplerate(), path.string()); !rate) {
        m_file.reset();
        return rate;
    }
    m_inputFormat = AudioFormat{static_cast<Float32>(m_file->samplerate()), m_file->channels(), 4};
    // Vorbis and Opus streams come in their own channel order; the document keeps WAVE's.
    const int subtype = m_file->format() & SF_FORMAT_SUBMASK;
    const bool vorbisOrder = (m_file->format() & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG &&
                             (subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS);
    m_waveFromFileChannels =
        vorbisOrder ? vorbisChannelOfWaveChannel(m_file->channels()) : std::span<const size_t>();
    // An MPEG stream's length may be an estimate; every other kind states its length exactly.
    m_lengthExact =
        m_file->frames() != SF_COUNT_MAX && (m_file->format() & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
    m_statedFrames = m_lengthExact ? m_file->frames() : 0;
    // The library counts only the frames a cut file still holds; its sound-data chunk states more.
    if (const int type = m_file->format() & SF_FORMAT_TYPEMASK;
        m_lengthExact && (type == SF_FORMAT_WAV || type == SF_FORMAT_RF64 || type == SF_FORMAT_AIFF))
        if (const int width = sampleWidthInBytes(subtype); width > 0)
            m_statedFrames += soundDataBytesMissing(path) / (width * m_file->channels());
    m_path = path;
    m_framesRead = 0;
    m_damage.reset();
    status configured = m_conversion.configure(m_inputFormat, m_outputFormat);
    if (!configured) m_file.reset();
    return configured;
}

void SNDFileReader::close() {
    m_file.reset();
}

Int64 SNDFileReader::inputFileSizeInOutputFormatFrames() {
    // A stream whose end the library cannot find counts as its largest number: no estimate then.
    if (!m_file || !m_file->rawHandle() || m_file->frames() == SF_COUNT_MAX) return 0;
    return audiofile::scaleFrames(m_file->frames(), m_inputFormat.sampleRate, m_outputFormat.sampleRate);
}

status SNDFileReader::readFileFrames(Int64 n, SampleChunk& chunk) {
    // The library reports damage once, with the frames decoded before it; those went out with the
    // last chunk, the error goes out now.
    if (m_damage) return *m_damage;
    // The library's frames come in pieces that stay in the cache until they are deinterleaved.
    constexpr Int64 kPieceFrames = 16384;
    const auto channels = static_cast<size_t>(m_file->channels());
    // Never more room than the file has frames left, whatever n asks for.
    Int64 wanted = std::max<Int64>(n, 0);
    if (m_file->frames() != SF_COUNT_MAX)
        wanted = std::min(wanted, std::max<Int64>(m_file->frames() - m_framesRead, 0));
    // Everything there was read, and the file states more: it was cut short.
    if (wanted == 0 && n > 0 && m_framesRead < m_statedFrames) {
        m_damage = damage("the file holds less than its data chunk states");
        return *m_damage;
    }
    m_interleaved.resize(static_cast<size_t>(std::min(wanted, kPieceFrames)) * channels);
    chunk.resize(channels);
    for (auto& list : chunk)
        list.resize(static_cast<size_t>(wanted)); // no work when the size is the last read's
    Int64 done = 0;
    while (done < wanted) {
        const Int64 piece = std::min(kPieceFrames, wanted - done);
        const sf_count_t got = std::max<sf_count_t>(m_file->readf(m_interleaved.data(), piece), 0);
        deinterleaveAt(m_interleaved.data(), static_cast<size_t>(got), channels, chunk,
                       static_cast<size_t>(done));
        done += got;
        m_framesRead += got;
        // A read error must not look like the end of the file, whichever piece meets it.
        if (m_file->error() != SF_ERR_NO_ERROR) {
            m_damage = damage(m_file->strError());
            if (done == 0) return *m_damage;
            break;
        }
        if (got < piece) {
            // A decoder can stop at damage without saying so: the file then ends before its length.
            if (m_lengthExact && m_framesRead < m_statedFrames) {
                m_damage = damage("the decoder stopped before the stated end");
                if (done == 0) return *m_damage;
            }
            break;
        }
    }
    for (auto& list : chunk)
        list.resize(static_cast<size_t>(done));
    reorderChannels(chunk, m_waveFromFileChannels);
    return true;
}

pxo::Error SNDFileReader::damage(const std::string& reason) const {
    const double stated = m_lengthExact ? static_cast<double>(m_statedFrames) / m_inputFormat.sampleRate : 0;
    return damagedFileError(m_path, m_framesRead, m_inputFormat.sampleRate, stated, reason);
}

status SNDFileReader::readChunk(Int64 n, SampleChunk& chunk) {
    if (!m_file) return PXO_ERROR(14, "The file is not open for reading.");
    return m_conversion.read(
        n, chunk, [this](Int64 frames, SampleChunk& into) { return readFileFrames(frames, into); });
}

void SNDFileReader::seek(Int64 frame) {
    if (!m_file) return;
    const sf_count_t at = m_file->seek(frame, SEEK_SET);
    m_framesRead = at < 0 ? m_framesRead : at;
    m_damage.reset();
    (void)m_conversion.configure(m_inputFormat, m_outputFormat);
}

Int64 SNDFileReader::tell() const {
    return m_file ? std::max<Int64>(m_file->seek(0, SEEK_CUR), 0) : 0;
}

bool SNDFileReader::testRead() {
    if (!m_file || !m_file->rawHandle() || m_file->frames() <= 0 || m_file->channels() <= 0) return false;
    const sf_count_t frames = std::min<sf_count_t>(m_file->frames(), 512);
    std::vector<float> probe(static_cast<size_t>(frames * m_file->channels()));
    return m_file->readf(probe.data(), frames) > 0;
}

} // namespace vesk
