#include "audio/decoder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string_view>

#include "audio/download_window.hpp"
#include "audio/ffmpeg_api.hpp"
#include "common/log.hpp"
#include "common/numeric.hpp"
#include "common/runtime.hpp"

namespace vz::audio {

namespace {

constexpr int kReadAhead = 65536;
// Demuxer names of the containers the player reads; nothing else is probed into. "aac" is the raw
// ADTS stream that encoders and recorders write as a ".aac" file.
constexpr const char* kFormats = "mp3,mov,matroska,ogg,wav,aiff,caf,flac,aac";

// FFmpeg's functions; `decode_frames` has opened them before anything here runs.
const FfmpegApi& ff() { return **ffmpeg(); }

std::string av_text(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  ff().av_strerror(err, buf, sizeof buf);
  return buf;
}

void silence_ffmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { ff().av_log_set_level(AV_LOG_QUIET); });
}

int read_cb(void* opaque, uint8_t* buf, int size) { return static_cast<MediaSource*>(opaque)->read(buf, size); }

int64_t seek_cb(void* opaque, int64_t offset, int whence) {
  auto* src = static_cast<MediaSource*>(opaque);
  if (whence & AVSEEK_SIZE) {
    const auto len = src->byte_len();
    return len ? static_cast<int64_t>(*len) : AVERROR(ENOSYS);
  }
  return src->seek(offset, whence & ~AVSEEK_FORCE);
}

struct Demuxer {
  std::unique_ptr<MediaSource> source;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  ~Demuxer() {
    ff().av_frame_free(&frame);
    ff().av_packet_free(&packet);
    ff().avcodec_free_context(&codec);
    ff().avformat_close_input(&format);  // custom I/O: the context below is freed here, not by it
    if (io) ff().av_freep(&io->buffer);
    ff().avio_context_free(&io);
  }
};

uint32_t saturate_ms(double ms) {
  if (!(ms > 0)) return 0;
  if (ms >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(ms);
}

template <class T, class Convert>
void interleave(const AVFrame* f, int from, bool planar, float* out, Convert convert) {
  const int channels = f->ch_layout.nb_channels;
  const int frames = f->nb_samples - from;
  if (!planar) {
    const T* in = reinterpret_cast<const T*>(f->extended_data[0]) + static_cast<size_t>(from) * channels;
    for (size_t i = 0, n = static_cast<size_t>(frames) * channels; i < n; ++i) out[i] = convert(in[i]);
    return;
  }
  for (int c = 0; c < channels; ++c) {
    const T* in = reinterpret_cast<const T*>(f->extended_data[c]) + from;
    for (int i = 0; i < frames; ++i) out[static_cast<size_t>(i) * channels + c] = convert(in[i]);
  }
}

// 16-bit, 32-bit and float samples are played; other formats are not.
bool played_format(const AVFrame* f) {
  const AVSampleFormat packed = ff().av_get_packed_sample_fmt(static_cast<AVSampleFormat>(f->format));
  return packed == AV_SAMPLE_FMT_S16 || packed == AV_SAMPLE_FMT_S32 || packed == AV_SAMPLE_FMT_FLT;
}

// Interleaves one decoded frame, from its sample `from` on, at the end of `samples`; false
// (nothing appended) for a sample format that is not played.
bool append_frame(const AVFrame* f, int from, std::vector<float>& samples) {
  if (!played_format(f)) return false;
  const auto fmt = static_cast<AVSampleFormat>(f->format);
  const bool planar = ff().av_sample_fmt_is_planar(fmt);
  const AVSampleFormat packed = ff().av_get_packed_sample_fmt(fmt);
  const int channels = f->ch_layout.nb_channels;
  const size_t at = samples.size();
  samples.resize(at + static_cast<size_t>(f->nb_samples - from) * channels);
  float* out = samples.data() + at;
  if (packed == AV_SAMPLE_FMT_S16)
    interleave<int16_t>(f, from, planar, out, [](int16_t x) { return i16_to_f32(x); });
  else if (packed == AV_SAMPLE_FMT_S32)
    interleave<int32_t>(f, from, planar, out, [](int32_t x) { return static_cast<float>(x) * 4.656612873077393e-10f; });
  else
    interleave<float>(f, from, planar, out, [](float x) { return std::isfinite(x) ? x : 0.0f; });
  return true;
}

// Takes each decoded frame from its sample `from` on; false when its consumer is gone.
using FrameSink = std::function<bool(const AVFrame*, int from)>;

// Hands on every frame the decoder has ready; false when the sink is gone.
std::expected<bool, std::string> drain(Demuxer& d, const FrameSink& sink) {
  for (;;) {
    const int r = ff().avcodec_receive_frame(d.codec, d.frame);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r == AVERROR_INVALIDDATA) continue;  // damaged data: skipped
    if (r < 0) return std::unexpected(av_text(r));
    const bool more = sink(d.frame, 0);
    ff().av_frame_unref(d.frame);
    if (!more) return false;
  }
}

// The source opened as a container of the listed formats.
std::expected<void, std::string> open_container(Demuxer& d) {
  auto* buffer = static_cast<uint8_t*>(ff().av_malloc(kReadAhead));
  d.io = ff().avio_alloc_context(buffer, kReadAhead, 0, d.source.get(), read_cb, nullptr, seek_cb);
  if (!d.io) {
    ff().av_free(buffer);
    return std::unexpected(av_text(AVERROR(ENOMEM)));
  }
  d.io->seekable = d.source->seekable() && !d.source->grows() ? AVIO_SEEKABLE_NORMAL : 0;
  d.format = ff().avformat_alloc_context();
  if (!d.format) return std::unexpected(av_text(AVERROR(ENOMEM)));
  d.format->pb = d.io;
  // The decoder is opened from the header's codec before the first packet is read, so what the
  // demuxer learns by probing packets afterwards (a WAV's PCM is probed for wrapped bitstreams)
  // could never reach it. The probe only costs time: it holds back the first packet until up to
  // 5 MB (28 s of CD audio) have been read and run past every format's probe, on every seek.
  d.format->max_probe_packets = 0;
  AVDictionary* options = nullptr;
  ff().av_dict_set(&options, "format_whitelist", kFormats, 0);
  ff().av_dict_set(&options, "protocol_whitelist", "none", 0);
  const int r = ff().avformat_open_input(&d.format, nullptr, nullptr, &options);
  ff().av_dict_free(&options);
  if (r < 0) return std::unexpected(av_text(r));  // the context is freed on failure
  if (d.source->grows() && d.source->seekable()) d.io->seekable = AVIO_SEEKABLE_NORMAL;
  return {};
}

// The index of the first audio track with a codec, every other track discarded; cover art (a
// video track) is never decoded.
std::expected<int, std::string> pick_audio_track(Demuxer& d) {
  int index = -1;
  for (unsigned i = 0; i < d.format->nb_streams; ++i) {
    const AVCodecParameters* p = d.format->streams[i]->codecpar;
    if (p->codec_id != AV_CODEC_ID_NONE && p->codec_type == AVMEDIA_TYPE_AUDIO) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (index < 0) return std::unexpected("no audio track");
  for (unsigned i = 0; i < d.format->nb_streams; ++i)
    if (static_cast<int>(i) != index) d.format->streams[i]->discard = AVDISCARD_ALL;
  return index;
}

// The track's decoder, with its packet and frame.
std::expected<void, std::string> open_decoder(Demuxer& d, const AVStream* stream) {
  const AVCodec* codec = ff().avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return std::unexpected(av_text(AVERROR_DECODER_NOT_FOUND));
  d.codec = ff().avcodec_alloc_context3(codec);
  if (!d.codec) return std::unexpected(av_text(AVERROR(ENOMEM)));
  int r = ff().avcodec_parameters_to_context(d.codec, stream->codecpar);
  if (r < 0) return std::unexpected(av_text(r));
  d.codec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;  // no gapless trimming
  d.codec->thread_count = 1;
  if ((r = ff().avcodec_open2(d.codec, codec, nullptr)) < 0) return std::unexpected(av_text(r));
  d.packet = ff().av_packet_alloc();
  d.frame = ff().av_frame_alloc();
  if (!d.packet || !d.frame) return std::unexpected(av_text(AVERROR(ENOMEM)));
  return {};
}

// The track's packets through the decoder until the end (what the decoder still holds is
// played too), a retired generation or a sink that is gone.
std::expected<void, std::string> decode_packets(Demuxer& d, int index, const FrameSink& sink,
                                                const DecodeControl& control) {
  for (;;) {
    if (control.retired()) return {};
    int r = ff().av_read_frame(d.format, d.packet);
    if (r == AVERROR_EOF) break;
    if (r < 0) return std::unexpected(av_text(r));
    if (d.packet->stream_index != index) {
      ff().av_packet_unref(d.packet);
      continue;
    }
    r = ff().avcodec_send_packet(d.codec, d.packet);
    ff().av_packet_unref(d.packet);
    if (r < 0 && r != AVERROR_INVALIDDATA && r != AVERROR(EAGAIN)) return std::unexpected(av_text(r));
    auto more = drain(d, sink);
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
  }
  if (ff().avcodec_send_packet(d.codec, nullptr) >= 0) {
    auto more = drain(d, sink);
    if (!more) return std::unexpected(more.error());
  }
  return {};
}

// A frame's start in the track's time base, when the decoder knows it.
std::optional<int64_t> frame_start(const AVFrame* f) {
  if (f->best_effort_timestamp != AV_NOPTS_VALUE) return f->best_effort_timestamp;
  if (f->pts != AV_NOPTS_VALUE) return f->pts;
  return std::nullopt;
}

// Passes frames on from the sample at `target` (in `time_base`) on: frames that end before it
// are dropped, the one that holds it is cut there. When the first frame passed on starts after
// the target, `landed` hears where playback starts, so the shown position is what is heard.
FrameSink trim_before(int64_t target, AVRational time_base, const DecodeControl& control, const FrameSink& sink) {
  return [=, &control, &sink, done = false](const AVFrame* f, int from) mutable {
    if (done) return sink(f, from);
    const auto start = frame_start(f);
    if (!start || f->sample_rate <= 0 || time_base.den == 0) {
      done = true;  // where this lands cannot be told: played as it comes
      return sink(f, from);
    }
    // The target as a sample offset into this frame, rounded to the nearest sample.
    const double into = static_cast<double>(target - *start) * time_base.num / time_base.den * f->sample_rate;
    if (into >= f->nb_samples - 0.5) return true;  // wholly before the target
    done = true;
    const long long skip = std::llround(into);
    if (skip < 0 && control.landed) control.landed(static_cast<double>(*start) * time_base.num / time_base.den);
    return sink(f, static_cast<int>(std::max(skip, 0LL)));
  };
}

// The packet loop of `decode_loop`, with the decoded frames as they come.
std::expected<void, std::string> decode_frames(std::unique_ptr<MediaSource> source, const FrameSink& sink,
                                               const DecodeControl& control) {
  if (auto api = ffmpeg(); !api) return std::unexpected(api.error());
  silence_ffmpeg();
  Demuxer d;
  d.source = std::move(source);
  if (auto opened = open_container(d); !opened) return opened;
  const auto track = pick_audio_track(d);
  if (!track) return std::unexpected(track.error());
  const int index = *track;
  AVStream* stream = d.format->streams[index];

  // The length the container states, in the track's time base; nothing is estimated. (Some
  // demuxers learn the sample rate only from the first packet, so it is not needed here.)
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && stream->time_base.den != 0)
    control.duration_ms->store(
        saturate_ms(static_cast<double>(stream->duration) * stream->time_base.num / stream->time_base.den * 1000.0));

  if (auto ready = open_decoder(d, stream); !ready) return ready;

  if (control.start_at && *control.start_at > 0) {  // NaN fails the comparison
    // A bare ADTS stream states no timestamps until its frames have been measured: without them
    // the demuxer finds no target and would leave the reader at the end.
    if (std::string_view(d.format->iformat->name) == "aac") ff().avformat_find_stream_info(d.format, nullptr);
    // In the track's time base, no further than its end (when it states one) before it is an integer.
    double ts_f = *control.start_at * stream->time_base.den / stream->time_base.num;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
      ts_f = std::min(ts_f, static_cast<double>(stream->duration));
    const int64_t ts = saturate_cast<int64_t>(ts_f);
    ff().av_seek_frame(d.format, index, ts, AVSEEK_FLAG_BACKWARD);  // a failed seek decodes from where it stands
    ff().avcodec_flush_buffers(d.codec);
    // The demuxer lands on a packet (an Ogg page, a key frame) at or before the target: what is
    // decoded before the target is dropped, so the first sample played is the one asked for.
    return decode_packets(d, index, trim_before(ts, stream->time_base, control, sink), control);
  }

  return decode_packets(d, index, sink, control);
}

}  // namespace

std::expected<void, std::string> decode_loop(std::unique_ptr<MediaSource> source, const ChunkSink& sink,
                                             const DecodeControl& control) {
  return decode_frames(std::move(source), [&](const AVFrame* f, int from) {
    DecodedChunk chunk;
    if (!append_frame(f, from, chunk.samples)) return true;
    chunk.sample_rate = static_cast<uint32_t>(f->sample_rate);
    chunk.channels = static_cast<uint16_t>(f->ch_layout.nb_channels);
    return sink(std::move(chunk));
  }, control);
}

namespace {

constexpr size_t kFirstChunkBytes = 256 * 1024;
constexpr auto kFirstChunkWait = std::chrono::seconds(15);

// Starts the download and waits for its first 256 KiB (or its end) before decoding begins.
std::expected<std::unique_ptr<MediaSource>, std::string> open_stream(const NetworkSource& stream) {
  auto buffer = std::make_shared<StreamBuffer>();
  try {
    spawn_thread("", [url = stream.url, bearer = stream.bearer, origin = stream.token_origin, buffer] {
      run_stream_fetch(url, bearer, origin, buffer);
    }).detach();
  } catch (const BrokenInvariant&) {
    broken_invariant("failed to spawn thread");
  }
  std::unique_lock lock(buffer->mutex);
  const auto deadline = std::chrono::steady_clock::now() + kFirstChunkWait;
  if (!buffer->condition.wait_until(lock, deadline, [&] { return buffer->bytes.size() >= kFirstChunkBytes || buffer->done; })) {
    buffer->reader_gone = true;  // no reader will come: the download stops
    lock.unlock();
    buffer->condition.notify_all();
    return std::unexpected(std::string("stream first-chunk timeout (15s)"));
  }
  lock.unlock();
  return stream_reader(std::move(buffer));
}

}  // namespace

void run_decoder_thread(DecodeControl control, ChunkChannel::Sender sender, PlaybackSource source) {
  std::expected<std::unique_ptr<MediaSource>, std::string> opened;
  if (auto* local = std::get_if<LocalSource>(&source)) opened = open_file_source(local->path);
  else if (auto* bytes = std::get_if<BytesSource>(&source)) opened = bytes_source(bytes->bytes);
  else opened = open_stream(std::get<NetworkSource>(source));
  std::expected<void, std::string> result;
  if (!opened) {
    result = std::unexpected(opened.error());
  } else {
    const ChunkSink sink = [&](DecodedChunk&& chunk) {
      return sender.send(std::move(chunk), [&] { return control.retired(); });
    };
    result = decode_loop(std::move(*opened), sink, control);
  }
  if (!result) log::target(log::kAudio)->error("decode error: {}", result.error());
}

DecodeControl new_decode_control() {
  return DecodeControl{std::nullopt, std::make_shared<std::atomic<uint32_t>>(0),
                       std::make_shared<std::atomic<uint64_t>>(0), 0};
}

}  // namespace vz::audio
