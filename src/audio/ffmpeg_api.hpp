#pragma once
// The FFmpeg functions the decoder calls, reached through FFmpeg's libraries opened at the first
// decode instead of linked into the program: linked, they and the eighty libraries they pull in
// are loaded and relocated before the window can start, for sound that is decoded only later.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <expected>
#include <string>

namespace vz::audio {

#define VZ_FFMPEG_FUNCTIONS(X)                                                                                   \
  X(av_dict_free) X(av_dict_set) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_free) X(av_freep)      \
  X(av_get_packed_sample_fmt) X(av_log_set_level) X(av_malloc) X(av_packet_alloc) X(av_packet_free)                \
  X(av_packet_unref) X(av_read_frame) X(av_sample_fmt_is_planar) X(av_seek_frame) X(av_strerror)                  \
  X(avcodec_alloc_context3) X(avcodec_find_decoder) X(avcodec_flush_buffers) X(avcodec_free_context)              \
  X(avcodec_open2) X(avcodec_parameters_to_context) X(avcodec_receive_frame) X(avcodec_send_packet)               \
  X(avformat_alloc_context) X(avformat_close_input) X(avformat_find_stream_info) X(avformat_open_input)         \
  X(avio_alloc_context) X(avio_context_free)

/** One pointer per function, each of the declared type. */
struct FfmpegApi {
#define VZ_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
  VZ_FFMPEG_FUNCTIONS(VZ_FFMPEG_MEMBER)
#undef VZ_FFMPEG_MEMBER
};

/**
 * The functions, from libraries of the major versions the program was built against, opened on
 * the first call and kept for the life of the process; the loader's text when they cannot be.
 */
std::expected<const FfmpegApi*, std::string> ffmpeg();

}  // namespace vz::audio
