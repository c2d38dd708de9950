#pragma once
// Where a tone starts in interleaved audio: the seek fixtures change frequency at known times, so
// the edge of a tone in what was decoded or heard tells where in the file it came from.
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace vz::audio::testing {

// The amplitude of `freq` in channel 0 over `window` frames from `at`, through a Hann window (a
// steady sine of amplitude a reads a).
inline double tone_amplitude(const std::vector<float>& samples, unsigned channels, unsigned rate, size_t at,
                             size_t window, double freq) {
  constexpr double kPi = 3.141592653589793;
  double re = 0, im = 0, weight = 0;
  for (size_t i = 0; i < window; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(window - 1));
    const double x = samples[(at + i) * channels] * w, angle = 2 * kPi * freq * double(i) / rate;
    re += x * std::cos(angle), im -= x * std::sin(angle), weight += w;
  }
  return 2 * std::sqrt(re * re + im * im) / weight;
}

// The first frame, from `from` on, at which one of `freqs` reads at least `level` in a 10 ms
// window centred there, stepping 0.5 ms: the middle of the tone's rise.
inline std::optional<size_t> tone_edge(const std::vector<float>& samples, unsigned channels, unsigned rate,
                                       const std::vector<double>& freqs, double level, size_t from = 0) {
  const size_t window = rate / 100, step = std::max<size_t>(rate / 2000, 1), frames = samples.size() / channels;
  for (size_t at = from; at + window <= frames; at += step)
    for (const double f : freqs)
      if (tone_amplitude(samples, channels, rate, at, window, f) >= level) return at + window / 2;
  return std::nullopt;
}

// How long `freq` reads at least `level` between frames `from` and `to`, in seconds, counted in
// 10 ms windows 0.5 ms apart by where their middles fall: silence in between counts for nothing.
inline double tone_time(const std::vector<float>& samples, unsigned channels, unsigned rate, double freq,
                        double level, size_t from, size_t to) {
  const size_t window = rate / 100, step = std::max<size_t>(rate / 2000, 1), frames = samples.size() / channels;
  size_t heard = 0;
  for (size_t at = from > window / 2 ? from - window / 2 : 0; at + window / 2 < to && at + window <= frames; at += step)
    if (tone_amplitude(samples, channels, rate, at, window, freq) >= level) ++heard;
  return double(heard * step) / rate;
}

}  // namespace vz::audio::testing
