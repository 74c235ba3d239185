// The reading half of ExtAudioFile: demux, decode, convert to the client format.
#include "platform/audiofile/FFmpegSupport.h"
#include "platform/foundation/File.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace audiofile {
namespace {

using namespace detail;

// The demuxers of the containers the editor reads; playlists, concatenation and the like are
// not among them, so a file can never lead the reader to another file or address.
constexpr const char* kDemuxers = "wav,aiff,caf,mov,mp3,aac,ogg,flac";

uint32_t formatIDOf(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_AAC:
        return kFormatAAC;
    case AV_CODEC_ID_ALAC:
        return kFormatAppleLossless;
    case AV_CODEC_ID_MP3:
        return kFormatMPEGLayer3;
    case AV_CODEC_ID_FLAC:
        return static_cast<uint32_t>(fourCharCode("flac"));
    case AV_CODEC_ID_VORBIS:
        return static_cast<uint32_t>(fourCharCode("vorb"));
    case AV_CODEC_ID_OPUS:
        return static_cast<uint32_t>(fourCharCode("opus"));
    default:
        return isPCM(id) ? kFormatLinearPCM : static_cast<uint32_t>(fourCharCode("unkn"));
    }
}

StreamDescription describe(const AVCodecParameters& par) {
    StreamDescription d;
    d.sampleRate = par.sample_rate;
    d.formatID = formatIDOf(par.codec_id);
    d.channelsPerFrame = static_cast<uint32_t>(par.ch_layout.nb_channels);
    d.framesPerPacket = par.frame_size > 0 ? static_cast<uint32_t>(par.frame_size) : 0;
    if (isPCM(par.codec_id)) {
        const int bits = ffmpeg().av_get_bits_per_sample(par.codec_id);
        const AVCodecDescriptor* desc = ffmpeg().avcodec_descriptor_get(par.codec_id);
        const std::string name = desc ? desc->name : "";
        d.bitsPerChannel = static_cast<uint32_t>(bits);
        d.formatFlags = kFormatFlagIsPacked;
        if (name.find("pcm_f") == 0)
            d.formatFlags |= kFormatFlagIsFloat;
        else if (name.find("pcm_s") == 0)
            d.formatFlags |= kFormatFlagIsSignedInteger;
        if (name.size() > 2 && name.compare(name.size() - 2, 2, "be") == 0 && bits > 8)
            d.formatFlags |= kFormatFlagIsBigEndian;
        d.framesPerPacket = 1;
        d.bytesPerFrame = d.bytesPerPacket = static_cast<uint32_t>(bits / 8) * d.channelsPerFrame;
    } else if (par.codec_id == AV_CODEC_ID_ALAC) {
        const int bits = par.bits_per_raw_sample > 0 ? par.bits_per_raw_sample : 16;
        d.formatFlags = bits >= 32   ? kAppleLossless32BitSource
                        : bits >= 24 ? kAppleLossless24BitSource
                        : bits >= 20 ? kAppleLossless20BitSource
                                     : kAppleLossless16BitSource;
    }
    return d;
}

struct Demuxer {
    AVFormatContext* format = nullptr;
    AVIOContext* input = nullptr;
    int stream = -1;
    ~Demuxer() {
        ffmpeg().avformat_close_input(&format);
        ffmpeg().avio_closep(&input);
    }

    Status open(const std::string& path) {
        // FFmpeg opens by name and would wait for ever on a FIFO: it reads, through the process's
        // own name for it, the descriptor of what was checked without waiting to be a regular file.
        // The demuxer is still given the path, whose extension helps it recognise the format.
        foundation::File file;
        if (!file.open(path, foundation::File::Mode::Read))
            return errno == EINVAL ? kInvalidFile : statusFromAVError(AVERROR(errno), kIOError);
        const std::string checked = "/proc/self/fd/" + std::to_string(file.descriptor());
        AVDictionary* options = localOnlyOptions();
        int error = ffmpeg().avio_open2(&input, localURL(checked).c_str(), AVIO_FLAG_READ, nullptr, &options);
        ffmpeg().av_dict_free(&options);
        if (error < 0) return statusFromAVError(error, kIOError);
        format = ffmpeg().avformat_alloc_context();
        if (!format) return kIOError;
        format->pb = input;
        options = localOnlyOptions();
        ffmpeg().av_dict_set(&options, "format_whitelist", kDemuxers, 0);
        error = ffmpeg().avformat_open_input(&format, localURL(path).c_str(), nullptr, &options);
        ffmpeg().av_dict_free(&options);
        if (error < 0) // avformat_open_input frees the context on failure
            return statusFromAVError(error, kUnsupportedFileType);
        if (ffmpeg().avformat_find_stream_info(format, nullptr) < 0) return kInvalidFile;
        stream = ffmpeg().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream < 0) return kUnsupportedDataFormat;
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
        const AVCodecParameters* par = format->streams[stream]->codecpar;
        if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0 ||
            par->ch_layout.nb_channels > static_cast<int>(kMaxChannels))
            return kUnsupportedDataFormat;
        return kNoErr;
    }
    AVStream* audio() const { return format->streams[stream]; }
};

} // namespace

struct Reader final : ExtAudioFile::Impl {
    std::string path;
    Demuxer demuxer;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool frameHeld = false;   // `frame` holds frames not yet converted
    int frameUsed = 0;        // of those, the ones already converted
    int frameUsable = 0;      // the ones to convert (fewer where the container's length ends)
    bool frameIsLast = false; // the container's length ends within it
    bool draining = false;
    SwrContext* swr = nullptr;
    int swrChannels = 0, swrRate = 0, swrFormat = -1;
    // Converted, interleaved client frames: those from pendingPos to pendingEnd are not yet
    // delivered. The buffer keeps its size from read to read, so it is filled, never re-zeroed.
    std::vector<float> pending;
    size_t pendingPos = 0;
    size_t pendingEnd = 0;
    std::vector<const uint8_t*> held; // the held frame's planes from the next frame to convert
    int64_t inputFrames = 0;          // decoded frames handed to the converter
    int64_t segmentFrames = 0;        // of those, the ones at the converter's current input rate
    int64_t earlierTarget = 0;        // the client-rate length of the segments before it
    int64_t outputFrames = 0;         // converted frames put into pending
    int64_t cap = -1;                 // the container's exact length where it states one
    bool finished = false;
    bool refused = false; // the decoder refused a packet: damage unless it was the last
    bool damaged = false; // the decoder met damage: reading ends with kInvalidFile
    int64_t length = -1;
    StreamDescription format;
    InfoDictionary info;
    double duration = 0;

    ~Reader() override {
        ffmpeg().swr_free(&swr);
        ffmpeg().av_frame_free(&frame);
        ffmpeg().av_packet_free(&packet);
        ffmpeg().avcodec_free_context(&decoder);
    }

    StreamDescription fileDataFormat() const override { return format; }
    Status setClient(const StreamDescription& f) override {
        // Refuse a conversion the converter cannot make (an absurd file rate) now, not mid-read.
        SwrContext* trial =
            makeConverter(static_cast<int>(format.channelsPerFrame), AV_SAMPLE_FMT_FLT,
                          static_cast<int>(format.sampleRate), static_cast<int>(f.channelsPerFrame),
                          AV_SAMPLE_FMT_FLT, static_cast<int>(f.sampleRate), converter);
        if (!trial) return kUnsupportedDataFormat;
        ffmpeg().swr_free(&trial);
        client = f;
        clientSet = true;
        ffmpeg().swr_free(&swr);
        return kNoErr;
    }
    void converterChanged() override { ffmpeg().swr_free(&swr); }

    Status open(const std::string& p) {
        path = p;
        if (Status s = demuxer.open(path)) return s;
        AVStream* st = demuxer.audio();
        const AVCodec* codec = ffmpeg().avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) return kUnsupportedDataFormat;
        decoder = ffmpeg().avcodec_alloc_context3(codec);
        packet = ffmpeg().av_packet_alloc();
        frame = ffmpeg().av_frame_alloc();
        if (!decoder || !packet || !frame) return kIOError;
        if (ffmpeg().avcodec_parameters_to_context(decoder, st->codecpar) < 0) return kUnsupportedDataFormat;
        decoder->thread_count = 1;
        // The decoder trims the end of an Ogg Vorbis stream from the first frame's time stamp, which
        // it puts a short block late, so it cuts that many frames too many. The last page states
        // the stream's length exactly, as the reference decoders read it: trimmed here to that.
        const bool oggVorbis =
            strcmp(demuxer.format->iformat->name, "ogg") == 0 && st->codecpar->codec_id == AV_CODEC_ID_VORBIS;
        if (oggVorbis) decoder->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
        // FLAC frames carry checksums: a frame that fails its own is damage, never sound. (Other
        // codecs' strict modes refuse files that players take.)
        if (st->codecpar->codec_id == AV_CODEC_ID_FLAC)
            decoder->err_recognition |= AV_EF_CRCCHECK | AV_EF_EXPLODE;
        if (ffmpeg().avcodec_open2(decoder, codec, nullptr) < 0) return kUnsupportedDataFormat;
        format = describe(*st->codecpar);
        const std::string container = demuxer.format->iformat->name;
        if ((oggVorbis || container == "mov,mp4,m4a,3gp,3g2,mj2" || container == "flac") &&
            st->duration != AV_NOPTS_VALUE && st->duration > 0)
            cap =
                ffmpeg().av_rescale_q(st->duration, st->time_base, AVRational{1, st->codecpar->sample_rate});
        addInfoFromTags(demuxer.format->metadata, info);
        addInfoFromTags(st->metadata, info);
        if (demuxer.format->duration != AV_NOPTS_VALUE)
            duration = static_cast<double>(demuxer.format->duration) / AV_TIME_BASE;
        else if (st->duration != AV_NOPTS_VALUE)
            duration = static_cast<double>(st->duration) * av_q2d(st->time_base);
        // Readable means: the first frame decodes. A PCM stream may be validly empty. A damaged
        // first frame of a stream recognised is told by the first read, as damage.
        const int error = decodeNext();
        if (error == AVERROR_EOF && isPCM(st->codecpar->codec_id)) {
            finished = true;
            return kNoErr;
        }
        if (error == AVERROR_INVALIDDATA) {
            damaged = true;
            return kNoErr;
        }
        if (error < 0 || frame->nb_samples <= 0) return kInvalidFile;
        hold();
        return kNoErr;
    }

    // Takes the frame just decoded for conversion.
    void hold() {
        frameHeld = true;
        frameUsed = std::min(framesToSkipAtStart(), frame->nb_samples);
        frameUsable = frame->nb_samples;
        frameIsLast = cap >= 0 && inputFrames + frameUsable - frameUsed >= cap;
        if (frameIsLast)
            frameUsable = frameUsed + static_cast<int>(
                                          std::clamp<int64_t>(cap - inputFrames, 0, frameUsable - frameUsed));
    }

    // Where the decoder leaves trimming to us, the frames a stream's start says to drop.
    int framesToSkipAtStart() const {
        const AVFrameSideData* skip = ffmpeg().av_frame_get_side_data(frame, AV_FRAME_DATA_SKIP_SAMPLES);
        if (!skip || skip->size < 4) return 0;
        uint32_t start = 0;
        std::memcpy(&start, skip->data, 4);
        return static_cast<int>(std::min<uint32_t>(start, INT32_MAX));
    }

    // The input frames converted at once: few enough that their output stays small, however far
    // the rates lie apart.
    int sliceFrames() const {
        constexpr int64_t kMostOutput = 1 << 16;
        return static_cast<int>(std::clamp<int64_t>(
            kMostOutput * frame->sample_rate / std::max<int64_t>(static_cast<int64_t>(client.sampleRate), 1),
            1, frameUsable - frameUsed));
    }

    // The held frame's data from its frame `offset` on, plane by plane.
    const uint8_t** heldData(int offset) {
        const auto sampleFormat = static_cast<AVSampleFormat>(frame->format);
        const int channels = frame->ch_layout.nb_channels;
        const bool planar = ffmpeg().av_sample_fmt_is_planar(sampleFormat);
        const size_t step = static_cast<size_t>(ffmpeg().av_get_bytes_per_sample(sampleFormat)) *
                            static_cast<size_t>(offset) * (planar ? 1 : static_cast<size_t>(channels));
        held.resize(planar ? static_cast<size_t>(channels) : 1);
        for (size_t i = 0; i < held.size(); ++i)
            held[i] = frame->extended_data[i] + step;
        return held.data();
    }

    // Room for `samples` more samples after pendingEnd.
    float* pendingRoom(size_t samples) {
        if (pending.size() < pendingEnd + samples) pending.resize(pendingEnd + samples);
        return pending.data() + pendingEnd;
    }

    // The next decoded frame into `frame`; AVERROR_EOF at the end. A packet the decoder refuses
    // gives AVERROR_INVALIDDATA once the next one is read: skipping it would pass a part for the
    // whole. The last packet may be refused as a file cut short within it, which ends the stream
    // (the length check of produce() tells that from the whole where the container states one).
    int decodeNext() {
        for (;;) {
            int error = ffmpeg().avcodec_receive_frame(decoder, frame);
            if (error == AVERROR_INVALIDDATA) {
                refused = true;
                continue;
            }
            if (error != AVERROR(EAGAIN)) return error;
            if (draining) return AVERROR_EOF;
            error = ffmpeg().av_read_frame(demuxer.format, packet);
            if (error < 0) {
                if (error != AVERROR_EOF && error != AVERROR_INVALIDDATA) return error;
                draining = true;
                ffmpeg().avcodec_send_packet(decoder, nullptr);
                continue;
            }
            if (packet->stream_index == demuxer.stream) {
                if (refused) {
                    ffmpeg().av_packet_unref(packet);
                    return AVERROR_INVALIDDATA;
                }
                error = ffmpeg().avcodec_send_packet(decoder, packet);
            }
            ffmpeg().av_packet_unref(packet);
            if (error == AVERROR_INVALIDDATA)
                refused = true;
            else if (error < 0 && error != AVERROR(EAGAIN))
                return error;
        }
    }

    int clientChannels() const { return static_cast<int>(client.channelsPerFrame); }

    // Converts `frames` frames of data (none and data null: drains the converter at the end) into
    // pending. A converter far from 1:1 may hold much output; it comes in bounded steps.
    void appendConverted(const uint8_t** data, int frames) {
        constexpr int kMostAtOnce = 1 << 17;
        for (;;) {
            const int room = std::min(ffmpeg().swr_get_out_samples(swr, frames), kMostAtOnce);
            if (room <= 0) return;
            uint8_t* out =
                reinterpret_cast<uint8_t*>(pendingRoom(static_cast<size_t>(room) * clientChannels()));
            const int got = ffmpeg().swr_convert(swr, &out, room, data, frames);
            pendingEnd += static_cast<size_t>(std::max(got, 0)) * clientChannels();
            outputFrames += std::max(got, 0);
            if (got < room) return;
            frames = 0; // the rest is waiting in the converter; data stays set unless draining
        }
    }

    bool ensureConverter() {
        const int channels = frame->ch_layout.nb_channels;
        if (swr && channels == swrChannels && frame->sample_rate == swrRate && frame->format == swrFormat)
            return true;
        if (swr) appendConverted(nullptr, 0); // keep what the old converter still holds
        if (frame->sample_rate != swrRate) {  // a stream may change its rate mid-file
            earlierTarget += scaleFrames(segmentFrames, swrRate, client.sampleRate);
            segmentFrames = 0;
        }
        ffmpeg().swr_free(&swr);
        swr = makeConverter(channels, static_cast<AVSampleFormat>(frame->format), frame->sample_rate,
                            clientChannels(), AV_SAMPLE_FMT_FLT, static_cast<int>(client.sampleRate),
                            converter);
        swrChannels = channels;
        swrRate = frame->sample_rate;
        swrFormat = frame->format;
        return swr != nullptr;
    }

    void finish() {
        if (swr) appendConverted(nullptr, 0);
        // Deliver exactly the decoded length at the client rate: trim what the converter's tail
        // adds beyond it, pad what its rounding leaves short.
        const int64_t target = earlierTarget + scaleFrames(segmentFrames, swrRate, client.sampleRate);
        const int64_t undelivered = static_cast<int64_t>((pendingEnd - pendingPos) / clientChannels());
        if (outputFrames > target) {
            const int64_t drop = std::min(outputFrames - target, undelivered);
            pendingEnd -= static_cast<size_t>(drop) * clientChannels();
        } else if (outputFrames < target) {
            const size_t padding = static_cast<size_t>(target - outputFrames) * clientChannels();
            std::fill_n(pendingRoom(padding), padding, 0.0f);
            pendingEnd += padding;
        }
        finished = true;
    }

    // Converts one more slice of decoded frames into pending, or finishes the stream.
    Status produce() {
        if (!frameHeld) {
            const int error = decodeNext();
            if (error == AVERROR_EOF) {
                // Ending before the length the container states, the stream lost frames to damage.
                if (cap >= 0 && inputFrames < cap) return kInvalidFile;
                finish();
                return kNoErr;
            }
            if (error < 0) return statusFromAVError(error, kInvalidFile);
            hold();
        }
        if (frameUsed < frameUsable) {
            if (!ensureConverter()) return kUnsupportedDataFormat;
            const int slice = sliceFrames();
            appendConverted(heldData(frameUsed), slice);
            frameUsed += slice;
            inputFrames += slice;
            segmentFrames += slice;
        }
        if (frameUsed >= frameUsable) {
            ffmpeg().av_frame_unref(frame);
            frameHeld = false;
            if (frameIsLast) finish();
        }
        return kNoErr;
    }

    Status read(uint32_t& frames, float* buffer) {
        if (!clientSet) {
            client = floatClientFormat(format.sampleRate, format.channelsPerFrame);
            clientSet = true;
        }
        const size_t channels = static_cast<size_t>(clientChannels());
        uint32_t delivered = 0;
        if (damaged) {
            frames = 0;
            return kInvalidFile;
        }
        while (delivered < frames) {
            const size_t available = (pendingEnd - pendingPos) / channels;
            if (available > 0) {
                const size_t n = std::min<size_t>(available, frames - delivered);
                std::memcpy(buffer + delivered * channels, pending.data() + pendingPos,
                            n * channels * sizeof(float));
                pendingPos += n * channels;
                delivered += static_cast<uint32_t>(n);
                continue;
            }
            pendingPos = pendingEnd = 0;
            if (finished) break;
            if (Status s = produce()) {
                frames = delivered;
                damaged = s == kInvalidFile;
                return s;
            }
        }
        frames = delivered;
        return kNoErr;
    }

    // The most whole frames the bytes from the first sample to the end of the file can hold;
    // unbounded where the frame size is not plain.
    Status pcmFramesHeld(int64_t& held) {
        held = INT64_MAX;
        const int blockAlign = demuxer.audio()->codecpar->block_align;
        if (blockAlign <= 0 || static_cast<uint32_t>(blockAlign) != format.bytesPerFrame) return kNoErr;
        Demuxer scan;
        if (Status s = scan.open(path)) return s;
        AVPacket* pkt = ffmpeg().av_packet_alloc();
        if (!pkt) return kIOError;
        int error = 0;
        while ((error = ffmpeg().av_read_frame(scan.format, pkt)) >= 0 && pkt->stream_index != scan.stream)
            ffmpeg().av_packet_unref(pkt);
        const int64_t first = error < 0 ? -1 : pkt->pos;
        ffmpeg().av_packet_free(&pkt);
        const int64_t size = ffmpeg().avio_size(scan.format->pb);
        if (error < 0)
            held = 0; // not one sample to read
        else if (first >= 0 && size >= first)
            held = (size - first) / blockAlign;
        return kNoErr;
    }

    // The length by decoding the whole stream at its own rate: exactly the frames reading gives.
    Status decodedFrames(int64_t& frames) {
        Reader counter;
        if (Status s = counter.open(path)) return s;
        counter.client = floatClientFormat(format.sampleRate, format.channelsPerFrame);
        counter.clientSet = true;
        std::vector<float> scratch(size_t{4096} * format.channelsPerFrame);
        frames = 0;
        for (;;) {
            uint32_t n = 4096;
            if (Status s = counter.read(n, scratch.data())) return s;
            if (n == 0) return kNoErr;
            frames += n;
        }
    }

    // The length: PCM from the container; Ogg streams by decoding, since their last packet's
    // duration comes from the page's end position and may even be negative; everything else
    // from the packets' durations less what the decoder is told to skip.
    Status countFrames(int64_t& frames) {
        const AVStream* st = demuxer.audio();
        const AVRational perFrame{1, st->codecpar->sample_rate};
        if (isPCM(st->codecpar->codec_id) && st->duration != AV_NOPTS_VALUE) {
            frames = ffmpeg().av_rescale_q(st->duration, st->time_base, perFrame);
            int64_t held = 0;
            if (Status s = pcmFramesHeld(held)) return s;
            frames = std::min(frames, held); // a header may claim more than a truncated file holds
            return kNoErr;
        }
        if (strcmp(demuxer.format->iformat->name, "ogg") == 0) return decodedFrames(frames);
        Demuxer scan;
        if (Status s = scan.open(path)) return s;
        AVPacket* pkt = ffmpeg().av_packet_alloc();
        if (!pkt) return kIOError;
        int64_t total = 0;
        while (ffmpeg().av_read_frame(scan.format, pkt) >= 0) {
            if (pkt->stream_index == scan.stream && !(pkt->flags & AV_PKT_FLAG_DISCARD)) {
                int64_t n = ffmpeg().av_rescale_q(pkt->duration, scan.audio()->time_base, perFrame);
                size_t size = 0;
                if (const uint8_t* skip =
                        ffmpeg().av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &size);
                    skip && size >= 8) {
                    uint32_t start, end;
                    std::memcpy(&start, skip, 4);
                    std::memcpy(&end, skip + 4, 4);
                    n -= static_cast<int64_t>(start) + static_cast<int64_t>(end);
                }
                total += std::max<int64_t>(n, 0);
            }
            ffmpeg().av_packet_unref(pkt);
        }
        ffmpeg().av_packet_free(&pkt);
        frames = cap >= 0 ? std::min(total, cap) : total;
        return kNoErr;
    }
};

namespace {
Reader* reader(const std::unique_ptr<ExtAudioFile::Impl>& impl) {
    return dynamic_cast<Reader*>(impl.get());
}
} // namespace

Status ExtAudioFile::openURL(const std::string& path, std::unique_ptr<ExtAudioFile>& file) {
    file.reset();
    if (!detail::loadFFmpeg()) return kLibraryUnavailable;
    auto impl = std::make_unique<Reader>();
    if (Status s = impl->open(path)) return s;
    file.reset(new ExtAudioFile(std::move(impl)));
    return kNoErr;
}

Status ExtAudioFile::fileLengthFrames(int64_t& frames) {
    Reader* r = reader(m_impl);
    if (!r) return kNotOpen;
    if (r->length < 0)
        if (Status s = r->countFrames(r->length)) return s;
    frames = r->length;
    return kNoErr;
}

double ExtAudioFile::estimatedDuration() const {
    const Reader* r = reader(m_impl);
    return r ? r->duration : 0;
}

const InfoDictionary& ExtAudioFile::infoDictionary() const {
    static const InfoDictionary kNone;
    const Reader* r = reader(m_impl);
    return r ? r->info : kNone;
}

Status ExtAudioFile::seek(int64_t frame) {
    Reader* r = reader(m_impl);
    if (!r) return kNotOpen;
    if (frame < 0) return kParam;
    if (frame == 0 && r->inputFrames == 0 && r->pendingEnd == 0) return kNoErr; // nothing read yet
    // Decoders keep history and containers trim their edges on the first packets, so an exact
    // position is reached by starting over and reading up to it.
    auto fresh = std::make_unique<Reader>();
    if (Status s = fresh->open(r->path)) return s;
    fresh->client = r->client;
    fresh->clientSet = r->clientSet;
    fresh->converter = r->converter;
    fresh->length = r->length;
    m_impl = std::move(fresh);
    std::vector<float> scratch(4096 * std::max<size_t>(1, reader(m_impl)->client.channelsPerFrame));
    while (frame > 0) {
        uint32_t n = static_cast<uint32_t>(std::min<int64_t>(frame, 4096));
        if (Status s = read(n, scratch.data())) return s;
        if (n == 0) break;
        frame -= n;
    }
    return kNoErr;
}

Status ExtAudioFile::read(uint32_t& frames, float* buffer) {
    Reader* r = reader(m_impl);
    if (!r) {
        frames = 0;
        return kNotOpen;
    }
    return r->read(frames, buffer);
}

} // namespace audiofile
