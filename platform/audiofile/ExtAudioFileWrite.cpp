// The writing half of ExtAudioFile: convert client frames, encode, mux.
#include "platform/audiofile/FFmpegSupport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace audiofile {
namespace {

using namespace detail;

const char* muxerFor(FileTypeID type) {
    switch (type) {
    case kFileTypeWAVE:
        return "wav";
    case kFileTypeAIFF:
    case kFileTypeAIFC:
        return "aiff";
    case kFileTypeCAF:
        return "caf";
    case kFileTypeM4A:
        return "ipod";
    default:
        return nullptr;
    }
}

AVCodecID pcmCodec(const StreamDescription& d) {
    const bool isFloat = d.formatFlags & kFormatFlagIsFloat;
    const bool big = d.formatFlags & kFormatFlagIsBigEndian;
    const bool isSigned = d.formatFlags & kFormatFlagIsSignedInteger;
    if (d.bitsPerChannel == 0 || d.bytesPerFrame != d.bitsPerChannel / 8 * d.channelsPerFrame)
        return AV_CODEC_ID_NONE;
    if (isFloat) {
        if (d.bitsPerChannel == 32) return big ? AV_CODEC_ID_PCM_F32BE : AV_CODEC_ID_PCM_F32LE;
        if (d.bitsPerChannel == 64) return big ? AV_CODEC_ID_PCM_F64BE : AV_CODEC_ID_PCM_F64LE;
        return AV_CODEC_ID_NONE;
    }
    if (d.bitsPerChannel == 8) return isSigned ? AV_CODEC_ID_PCM_S8 : AV_CODEC_ID_PCM_U8;
    if (!isSigned) return AV_CODEC_ID_NONE;
    switch (d.bitsPerChannel) {
    case 16:
        return big ? AV_CODEC_ID_PCM_S16BE : AV_CODEC_ID_PCM_S16LE;
    case 24:
        return big ? AV_CODEC_ID_PCM_S24BE : AV_CODEC_ID_PCM_S24LE;
    case 32:
        return big ? AV_CODEC_ID_PCM_S32BE : AV_CODEC_ID_PCM_S32LE;
    default:
        return AV_CODEC_ID_NONE;
    }
}

// A float sample as a signed integer of `bits` bits: rounded to nearest, clipped to the range, and
// a NaN taken as the lowest level, as the FFmpeg converter takes it.
template <int bits> int32_t roundedLevel(float sample) {
    constexpr float kHighest = static_cast<float>((1 << (bits - 1)) - 1);
    constexpr float kLowest = -static_cast<float>(1 << (bits - 1));
    const float scaled = sample * -kLowest;
    if (scaled >= kHighest) return static_cast<int32_t>(kHighest);
    if (!(scaled > kLowest)) return static_cast<int32_t>(kLowest);
    if constexpr (bits <= 16) {
        // Adding and taking away 1.5 * 2^23 rounds to the nearest integer, ties to even, as
        // nearbyint does, without the library call per sample that an hour's export pays for.
        constexpr float kRounder = 12582912.0f;
        return static_cast<int32_t>((scaled + kRounder) - kRounder);
    } else {
        return static_cast<int32_t>(std::nearbyint(scaled));
    }
}

// The muxer writes AIFF-C only for a compression type other than "NONE", which plain big-endian
// integers get by default; these name the same samples in AIFF-C.
uint32_t aiffcTag(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_PCM_S16BE:
        return MKTAG('t', 'w', 'o', 's');
    case AV_CODEC_ID_PCM_S24BE:
        return MKTAG('i', 'n', '2', '4');
    case AV_CODEC_ID_PCM_S32BE:
        return MKTAG('i', 'n', '3', '2');
    default:
        return 0; // the muxer's own tag, which for every other kind is an AIFF-C one
    }
}

// The encoder's layout for this many channels: the first the codec lists with that count, where it
// lists any (Apple Lossless takes eight channels only as its "wide" 7.1, not the usual one), else
// the usual one. Only the speakers they are named for differ: each channel reads back in its place.
void encoderLayout(const AVCodec& codec, int channels, AVChannelLayout& layout) {
    for (const AVChannelLayout* listed = codec.ch_layouts; listed && listed->nb_channels > 0; ++listed)
        if (listed->nb_channels == channels && ffmpeg().av_channel_layout_copy(&layout, listed) >= 0) return;
    ffmpeg().av_channel_layout_default(&layout, channels);
}

AVCodecID codecFor(const StreamDescription& d) {
    if (d.formatID == kFormatLinearPCM) return pcmCodec(d);
    if (d.formatID == kFormatAAC) return AV_CODEC_ID_AAC;
    if (d.formatID == kFormatAppleLossless) return AV_CODEC_ID_ALAC;
    return AV_CODEC_ID_NONE;
}

} // namespace

struct Writer final : ExtAudioFile::Impl {
    FileTypeID type = 0;
    StreamDescription format;
    std::string path;
    AVFormatContext* muxer = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* encoder = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    InfoDictionary info;
    uint8_t* converted = nullptr; // the converter's output, kept from write to write
    unsigned convertedSize = 0;
    std::vector<uint8_t*> convertedPlanes;
    bool direct = false;         // PCM packets made straight from the client's frames
    std::vector<uint8_t> packed; // their bytes, kept from write to write
    bool headerWritten = false;
    bool closed = false;
    int64_t pts = 0;

    ~Writer() override {
        close();
        release();
    }

    void release() {
        ffmpeg().av_freep(&converted);
        convertedSize = 0;
        ffmpeg().swr_free(&swr);
        if (fifo) ffmpeg().av_audio_fifo_free(fifo);
        fifo = nullptr;
        ffmpeg().av_frame_free(&frame);
        ffmpeg().av_packet_free(&packet);
        ffmpeg().avcodec_free_context(&encoder);
        if (muxer) {
            ffmpeg().avio_closep(&muxer->pb);
            ffmpeg().avformat_free_context(muxer);
            muxer = nullptr;
        }
    }

    StreamDescription fileDataFormat() const override { return format; }

    Status create(const std::string& p, FileTypeID t, const StreamDescription& d) {
        path = p;
        type = t;
        format = d;
        const char* muxerName = muxerFor(type);
        if (!muxerName) return kUnsupportedFileType;
        const AVCodecID id = codecFor(d);
        const int channels = static_cast<int>(d.channelsPerFrame);
        if (id == AV_CODEC_ID_NONE || d.sampleRate <= 0 || d.sampleRate > 768000 || channels < 1 ||
            channels > 8)
            return kUnsupportedFormat;
        if (ffmpeg().avformat_alloc_output_context2(&muxer, nullptr, muxerName, nullptr) < 0 || !muxer)
            return kIOError;
        if (ffmpeg().avformat_query_codec(muxer->oformat, id, FF_COMPLIANCE_NORMAL) != 1)
            return kUnsupportedFormat;
        const AVCodec* codec = ffmpeg().avcodec_find_encoder(id);
        if (!codec) return kUnsupportedFormat;
        encoder = ffmpeg().avcodec_alloc_context3(codec);
        frame = ffmpeg().av_frame_alloc();
        packet = ffmpeg().av_packet_alloc();
        if (!encoder || !frame || !packet) return kIOError;
        encoder->sample_rate = static_cast<int>(d.sampleRate);
        encoder->time_base = AVRational{1, encoder->sample_rate};
        encoderLayout(*codec, channels, encoder->ch_layout);
        encoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLT;
        if (id == AV_CODEC_ID_ALAC) {
            const bool wide = d.formatFlags != kAppleLossless16BitSource;
            encoder->sample_fmt = wide ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_S16P;
            encoder->bits_per_raw_sample = wide ? 24 : 16; // the encoder's widest
        }
        if (id == AV_CODEC_ID_PCM_S24LE || id == AV_CODEC_ID_PCM_S24BE) encoder->bits_per_raw_sample = 24;
        encoder->flags |= AV_CODEC_FLAG_BITEXACT;
        if (muxer->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (ffmpeg().avcodec_open2(encoder, codec, nullptr) < 0) return kUnsupportedFormat;
        stream = ffmpeg().avformat_new_stream(muxer, nullptr);
        if (!stream || ffmpeg().avcodec_parameters_from_context(stream->codecpar, encoder) < 0)
            return kIOError;
        stream->time_base = encoder->time_base;
        if (type == kFileTypeAIFC) stream->codecpar->codec_tag = aiffcTag(id);
        muxer->flags |= AVFMT_FLAG_BITEXACT;
        fifo = ffmpeg().av_audio_fifo_alloc(encoder->sample_fmt, channels, 4096);
        if (!fifo) return kIOError;
        // Only now is the file touched: a format the layer refuses leaves nothing behind.
        AVDictionary* options = localOnlyOptions();
        // Writes the size of the library's own buffer (32 KiB) instead of a few hundred KiB at once:
        // large writes of fresh file pages cost several times as much per byte.
        ffmpeg().av_dict_set(&options, "blocksize", "32768", 0);
        const int error =
            ffmpeg().avio_open2(&muxer->pb, localURL(path).c_str(), AVIO_FLAG_WRITE, nullptr, &options);
        ffmpeg().av_dict_free(&options);
        if (error < 0) return statusFromAVError(error, kIOError);
        return kNoErr;
    }

    Status setClient(const StreamDescription& f) override {
        if (headerWritten || closed) return kParam; // closed: the encoder is gone
        ffmpeg().swr_free(&swr);
        swr = makeConverter(static_cast<int>(f.channelsPerFrame), AV_SAMPLE_FMT_FLT,
                            static_cast<int>(f.sampleRate), encoder->ch_layout.nb_channels,
                            quantisesTo24Bits() ? AV_SAMPLE_FMT_FLT : encoder->sample_fmt,
                            encoder->sample_rate, converter);
        if (!swr) return kUnsupportedDataFormat;
        client = f;
        clientSet = true;
        direct = converter.ditherAlgorithm == 0 && static_cast<int>(f.sampleRate) == encoder->sample_rate &&
                 static_cast<int>(f.channelsPerFrame) == encoder->ch_layout.nb_channels &&
                 (encoder->codec_id == AV_CODEC_ID_PCM_S16LE || encoder->codec_id == AV_CODEC_ID_PCM_S24LE ||
                  encoder->codec_id == AV_CODEC_ID_PCM_F32LE);
        return kNoErr;
    }

    // Little-endian PCM at the client's rate and channel count needs no converter, queue or
    // encoder: the frames become one packet, each sample rounded to nearest and clipped exactly as
    // the converter and quantise24Bits do.
    // Packets of a few thousand frames: their bytes stay in the cache between being made and
    // being copied into the file, which large writes of freshly made bytes do not.
    static constexpr uint32_t kDirectPacketFrames = 4096;

    Status writeDirect(uint32_t frames, const float* buffer) {
        const auto channels = static_cast<size_t>(encoder->ch_layout.nb_channels);
        for (uint32_t done = 0; done < frames;) {
            const uint32_t slice = std::min(frames - done, kDirectPacketFrames);
            if (Status s = writeDirectPacket(slice, buffer + done * channels)) return s;
            done += slice;
        }
        return kNoErr;
    }

    Status writeDirectPacket(uint32_t frames, const float* buffer) {
        static_assert(std::endian::native == std::endian::little, "packets are built in the host's order");
        const size_t samples =
            static_cast<size_t>(frames) * static_cast<size_t>(encoder->ch_layout.nb_channels);
        const int width = ffmpeg().av_get_bits_per_sample(encoder->codec_id) / 8;
        packed.resize(samples * static_cast<size_t>(width));
        uint8_t* out = packed.data();
        switch (encoder->codec_id) {
        case AV_CODEC_ID_PCM_S16LE:
            for (size_t i = 0; i < samples; ++i) {
                const auto level = static_cast<int16_t>(roundedLevel<16>(buffer[i]));
                std::memcpy(out + 2 * i, &level, 2);
            }
            break;
        case AV_CODEC_ID_PCM_S24LE:
            for (size_t i = 0; i < samples; ++i) {
                const int32_t level = roundedLevel<24>(buffer[i]);
                std::memcpy(out + 3 * i, &level, 3); // the low three bytes, little-endian
            }
            break;
        default:
            std::memcpy(out, buffer, samples * sizeof(float));
            break;
        }
        AVPacket* direct = packet;
        ffmpeg().av_packet_unref(direct);
        direct->data = out;
        direct->size = static_cast<int>(packed.size());
        direct->pts = direct->dts = ffmpeg().av_rescale_q(pts, encoder->time_base, stream->time_base);
        direct->duration = ffmpeg().av_rescale_q(frames, encoder->time_base, stream->time_base);
        direct->stream_index = stream->index;
        pts += frames;
        const int error = ffmpeg().av_write_frame(muxer, direct);
        direct->data = nullptr;
        direct->size = 0;
        return error < 0 ? statusFromAVError(error, kIOError) : kNoErr;
    }

    Status writeHeader() {
        if (headerWritten) return kNoErr;
        ffmpeg().av_dict_free(&muxer->metadata);
        muxer->metadata = containerTags(type, info);
        AVDictionary* options = nullptr;
        if (type == kFileTypeM4A) // an edit list in whole frames keeps the length exact
            ffmpeg().av_dict_set_int(&options, "movie_timescale", encoder->sample_rate, 0);
        if (type == kFileTypeAIFF ||
            type == kFileTypeAIFC) // tags beyond the name, author, copyright and annotation chunks
            ffmpeg().av_dict_set(&options, "write_id3v2", "1", 0);
        // A RIFF file states its sizes in 32 bits: past 4 GiB the muxer turns the file into RF64,
        // whose ds64 chunk takes the place of the JUNK chunk it reserves at the start.
        if (type == kFileTypeWAVE) ffmpeg().av_dict_set(&options, "rf64", "auto", 0);
        const int error = ffmpeg().avformat_write_header(muxer, &options);
        ffmpeg().av_dict_free(&options);
        if (error < 0) return statusFromAVError(error, kIOError);
        headerWritten = true;
        return kNoErr;
    }

    Status drainPackets() {
        for (;;) {
            int error = ffmpeg().avcodec_receive_packet(encoder, packet);
            if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return kNoErr;
            if (error < 0) return kUnsupportedFormat;
            ffmpeg().av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            error = ffmpeg().av_interleaved_write_frame(muxer, packet);
            if (error < 0) return statusFromAVError(error, kIOError);
        }
    }

    Status encode(int frames) {
        ffmpeg().av_frame_unref(frame);
        frame->nb_samples = frames;
        frame->format = encoder->sample_fmt;
        frame->sample_rate = encoder->sample_rate;
        if (ffmpeg().av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0 ||
            ffmpeg().av_frame_get_buffer(frame, 0) < 0)
            return kIOError;
        if (ffmpeg().av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), frames) != frames)
            return kIOError;
        frame->pts = pts;
        pts += frames;
        if (ffmpeg().avcodec_send_frame(encoder, frame) < 0) return kUnsupportedFormat;
        return drainPackets();
    }

    int frameSize() const { return encoder->frame_size > 0 ? encoder->frame_size : 4096; }

    Status encodeQueued(bool all) {
        while (ffmpeg().av_audio_fifo_size(fifo) >= frameSize())
            if (Status s = encode(frameSize())) return s;
        if (all && ffmpeg().av_audio_fifo_size(fifo) > 0) return encode(ffmpeg().av_audio_fifo_size(fifo));
        return kNoErr;
    }

    // 24-bit PCM takes 32-bit samples and keeps their top 24 bits, which would round every sample
    // down; the converter gives floats instead and quantise24Bits rounds them to nearest.
    bool quantisesTo24Bits() const {
        return encoder->codec_id == AV_CODEC_ID_PCM_S24LE || encoder->codec_id == AV_CODEC_ID_PCM_S24BE;
    }

    static void quantise24Bits(uint8_t* samples, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            float value;
            std::memcpy(&value, samples + 4 * i, 4);
            const int32_t stored = static_cast<int32_t>(static_cast<uint32_t>(roundedLevel<24>(value)) << 8);
            std::memcpy(samples + 4 * i, &stored, 4);
        }
    }

    Status convert(const float* buffer, uint32_t frames) {
        const int room = ffmpeg().swr_get_out_samples(swr, static_cast<int>(frames));
        if (room < 0) return kIOError;
        if (room == 0) return kNoErr;
        const int channels = encoder->ch_layout.nb_channels;
        const int bytes =
            ffmpeg().av_samples_get_buffer_size(nullptr, channels, room, encoder->sample_fmt, 0);
        if (bytes < 0) return kIOError;
        ffmpeg().av_fast_malloc(&converted, &convertedSize, static_cast<size_t>(bytes));
        if (!converted) return kIOError;
        convertedPlanes.resize(static_cast<size_t>(channels));
        if (ffmpeg().av_samples_fill_arrays(convertedPlanes.data(), nullptr, converted, channels, room,
                                            encoder->sample_fmt, 0) < 0)
            return kIOError;
        const uint8_t* in = reinterpret_cast<const uint8_t*>(buffer);
        const int got = ffmpeg().swr_convert(swr, convertedPlanes.data(), room, buffer ? &in : nullptr,
                                             static_cast<int>(frames));
        if (got < 0) return kUnsupportedDataFormat;
        if (quantisesTo24Bits())
            quantise24Bits(converted, static_cast<size_t>(got) * static_cast<size_t>(channels));
        if (got > 0 &&
            ffmpeg().av_audio_fifo_write(fifo, reinterpret_cast<void**>(convertedPlanes.data()), got) != got)
            return kIOError;
        return kNoErr;
    }

    Status write(uint32_t frames, const float* buffer) {
        if (closed) return kNotOpen;
        if (!clientSet) return kUnsupportedDataFormat;
        if (frames == 0) return kNoErr;
        if (!buffer) return kParam;
        if (Status s = writeHeader()) return s;
        if (direct) return writeDirect(frames, buffer);
        if (Status s = convert(buffer, frames)) return s;
        return encodeQueued(false);
    }

    Status close() override {
        if (closed) return kNoErr;
        closed = true;
        Status s = writeHeader();
        if (!s && swr && client.sampleRate != encoder->sample_rate) s = convert(nullptr, 0);
        if (!s) s = encodeQueued(true);
        if (!s && ffmpeg().avcodec_send_frame(encoder, nullptr) >= 0) s = drainPackets();
        if (headerWritten) {
            const int error = ffmpeg().av_write_trailer(muxer);
            if (!s && error < 0) s = statusFromAVError(error, kIOError);
        }
        if (muxer && muxer->pb) {
            ffmpeg().avio_flush(muxer->pb);
            if (!s && muxer->pb->error < 0) s = statusFromAVError(muxer->pb->error, kIOError);
            if (ffmpeg().avio_closep(&muxer->pb) < 0 && !s) s = kIOError;
        }
        release();
        return s;
    }
};

Status ExtAudioFile::createWithURL(const std::string& path, FileTypeID type, const StreamDescription& format,
                                   std::unique_ptr<ExtAudioFile>& file) {
    file.reset();
    if (!detail::loadFFmpeg()) return kLibraryUnavailable;
    auto impl = std::make_unique<Writer>();
    if (Status s = impl->create(path, type, format)) {
        impl->closed = true;
        return s;
    }
    file.reset(new ExtAudioFile(std::move(impl)));
    return kNoErr;
}

Status ExtAudioFile::setInfoDictionary(const InfoDictionary& info) {
    auto* w = dynamic_cast<Writer*>(m_impl.get());
    if (!w) return kPermissions; // opened for reading
    if (w->headerWritten || w->closed) return kParam;
    w->info = info;
    return kNoErr;
}

Status ExtAudioFile::write(uint32_t frames, const float* buffer) {
    auto* w = dynamic_cast<Writer*>(m_impl.get());
    return w ? w->write(frames, buffer) : kPermissions;
}

} // namespace audiofile
