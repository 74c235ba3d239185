// FFmpeg's libraries, loaded on the first open or create of a sound file rather than when the
// program starts: their codecs pull in over a hundred shared libraries that a launch would
// otherwise wait for. The sound-file code calls every FFmpeg function through this table.
#pragma once

#include "platform/foundation/SharedLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

// The functions the table holds, each as X(name).
#define MORVA_FFMPEG_FUNCTIONS(X)                                                                            \
    X(av_audio_fifo_alloc)                                                                                   \
    X(av_audio_fifo_free)                                                                                    \
    X(av_audio_fifo_read)                                                                                    \
    X(av_audio_fifo_size)                                                                                    \
    X(av_audio_fifo_write)                                                                                   \
    X(av_channel_layout_copy)                                                                                \
    X(av_channel_layout_default)                                                                             \
    X(av_channel_layout_uninit)                                                                              \
    X(av_dict_free)                                                                                          \
    X(av_dict_get)                                                                                           \
    X(av_dict_set)                                                                                           \
    X(av_dict_set_int)                                                                                       \
    X(av_fast_malloc)                                                                                        \
    X(av_find_best_stream)                                                                                   \
    X(av_frame_alloc)                                                                                        \
    X(av_frame_free)                                                                                         \
    X(av_frame_get_buffer)                                                                                   \
    X(av_frame_get_side_data)                                                                                \
    X(av_frame_unref)                                                                                        \
    X(av_freep)                                                                                              \
    X(av_get_bits_per_sample)                                                                                \
    X(av_get_bytes_per_sample)                                                                               \
    X(av_interleaved_write_frame)                                                                            \
    X(av_log_set_level)                                                                                      \
    X(av_opt_set_int)                                                                                        \
    X(av_packet_alloc)                                                                                       \
    X(av_packet_free)                                                                                        \
    X(av_packet_get_side_data)                                                                               \
    X(av_packet_rescale_ts)                                                                                  \
    X(av_packet_unref)                                                                                       \
    X(av_read_frame)                                                                                         \
    X(av_rescale_q)                                                                                          \
    X(av_sample_fmt_is_planar)                                                                               \
    X(av_samples_fill_arrays)                                                                                \
    X(av_samples_get_buffer_size)                                                                            \
    X(av_write_frame)                                                                                        \
    X(av_write_trailer)                                                                                      \
    X(avcodec_alloc_context3)                                                                                \
    X(avcodec_descriptor_get)                                                                                \
    X(avcodec_find_decoder)                                                                                  \
    X(avcodec_find_encoder)                                                                                  \
    X(avcodec_free_context)                                                                                  \
    X(avcodec_open2)                                                                                         \
    X(avcodec_parameters_from_context)                                                                       \
    X(avcodec_parameters_to_context)                                                                         \
    X(avcodec_receive_frame)                                                                                 \
    X(avcodec_receive_packet)                                                                                \
    X(avcodec_send_frame)                                                                                    \
    X(avcodec_send_packet)                                                                                   \
    X(avformat_alloc_context)                                                                                \
    X(avformat_alloc_output_context2)                                                                        \
    X(avformat_close_input)                                                                                  \
    X(avformat_find_stream_info)                                                                             \
    X(avformat_free_context)                                                                                 \
    X(avformat_new_stream)                                                                                   \
    X(avformat_open_input)                                                                                   \
    X(avformat_query_codec)                                                                                  \
    X(avformat_write_header)                                                                                 \
    X(avio_closep)                                                                                           \
    X(avio_flush)                                                                                            \
    X(avio_open2)                                                                                            \
    X(avio_size)                                                                                             \
    X(swr_alloc_set_opts2)                                                                                   \
    X(swr_convert)                                                                                           \
    X(swr_free)                                                                                              \
    X(swr_get_out_samples)                                                                                   \
    X(swr_init)                                                                                              \
    X(swr_set_matrix)

namespace audiofile::detail {

// One callable member per name in the list, bearing FFmpeg's own name, so a call reads like the
// plain one with ffmpeg() in front. To use another function, add its name to the list: the same
// list declares the member here and looks it up in load(), so the two cannot drift apart. The name
// must be declared by a header included above and exported by one of the four libraries load()
// opens; FFmpeg's inline functions and macros have no exported symbol and are used directly. Every
// entry is mandatory: a single one not found makes the whole load fail.
struct FFmpegLibrary {
    // The list puts no separator between its entries, so a macro passed to it must end its own
    // declaration or statement. For example, the entry av_freep becomes
    // MORVA_LIBRARY_FUNCTION(av_freep) here and MORVA_RESOLVE_LIBRARY_FUNCTION(av_freep) in
    // load().
    MORVA_FFMPEG_FUNCTIONS(MORVA_LIBRARY_FUNCTION)
};

// Loads the libraries once for the process (any thread) and silences their console output; false
// when a library or one of the functions cannot be found.
bool loadFFmpeg();
// The loaded functions; only after loadFFmpeg() answered true.
const FFmpegLibrary& ffmpeg();

} // namespace audiofile::detail
