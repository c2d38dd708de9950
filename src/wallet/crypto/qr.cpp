#include "wallet/crypto/qr.hpp"

#include <array>
#include <limits>

namespace vz::wallet {

namespace {

using qrcodegen::QrCode;
using qrcodegen::QrSegment;

enum Mode : size_t { kNumeric, kAlphanumeric, kByte, kModes };

constexpr std::string_view kAlphanumericSet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

bool encodable(Mode mode, char c) {
  switch (mode) {
    case kNumeric: return c >= '0' && c <= '9';
    case kAlphanumeric: return kAlphanumericSet.find(c) != std::string_view::npos;
    default: return true;
  }
}

const QrSegment::Mode& library_mode(Mode mode) {
  return mode == kNumeric ? QrSegment::Mode::NUMERIC
                          : mode == kAlphanumeric ? QrSegment::Mode::ALPHANUMERIC : QrSegment::Mode::BYTE;
}

// Exact bit costs: digits go in groups of 3 (4, 7, 10 bits), alphanumerics in pairs (6, 11),
// bytes 8 bits each; a character's cost depends on the count already in its group.
constexpr std::array<size_t, kModes> kGroup = {3, 2, 1};
size_t char_bits(Mode mode, size_t count_in_group) {
  switch (mode) {
    case kNumeric: return count_in_group == 0 ? 4 : 3;
    case kAlphanumeric: return count_in_group == 0 ? 6 : 5;
    default: return 8;
  }
}

// A state is a mode and the segment's length modulo that mode's group after a character.
constexpr size_t kStates = 6;
constexpr std::array<size_t, kModes> kFirstState = {0, 3, 5};
constexpr std::array<Mode, kStates> kStateMode = {kNumeric, kNumeric, kNumeric, kAlphanumeric, kAlphanumeric, kByte};
constexpr size_t kUnreachable = std::numeric_limits<size_t>::max();

QrSegment make_segment(Mode mode, std::string_view chars) {
  if (mode == kByte) return QrSegment::makeBytes(std::vector<uint8_t>(chars.begin(), chars.end()));
  const std::string text(chars);
  return mode == kNumeric ? QrSegment::makeNumeric(text.c_str()) : QrSegment::makeAlphanumeric(text.c_str());
}

}  // namespace

std::vector<QrSegment> shortest_segments(std::string_view bytes, int version) {
  const size_t n = bytes.size();
  if (n == 0) return {};
  std::array<size_t, kModes> header{};
  for (size_t m = 0; m < kModes; ++m)
    header[m] = 4 + static_cast<size_t>(library_mode(static_cast<Mode>(m)).numCharCountBits(version));

  // cost[i][s]: the fewest bits for bytes[0..i] ending in state s; came_from[i][s]: the state at
  // i - 1, and starts[i][s]: whether byte i opened a new segment.
  struct Step {
    size_t cost = kUnreachable;
    size_t came_from = kUnreachable;
    bool starts = false;
  };
  std::vector<std::array<Step, kStates>> table(n);
  for (size_t i = 0; i < n; ++i) {
    size_t cheapest = 0, cheapest_state = kUnreachable;
    if (i > 0) {
      cheapest = kUnreachable;
      for (size_t s = 0; s < kStates; ++s)
        if (table[i - 1][s].cost < cheapest) cheapest = table[i - 1][s].cost, cheapest_state = s;
    }
    for (size_t m = 0; m < kModes; ++m) {
      const Mode mode = static_cast<Mode>(m);
      if (!encodable(mode, bytes[i])) continue;
      const size_t group = kGroup[m];
      auto offer = [&](size_t state, size_t cost, size_t came_from, bool starts) {
        if (cost < table[i][state].cost) table[i][state] = Step{cost, came_from, starts};
      };
      // A new segment: its first character, the segment's length 1.
      offer(kFirstState[m] + 1 % group, cheapest + header[m] + char_bits(mode, 0), cheapest_state, true);
      if (i == 0) continue;
      for (size_t count = 0; count < group; ++count) {
        const size_t before = kFirstState[m] + count;
        if (table[i - 1][before].cost == kUnreachable) continue;
        offer(kFirstState[m] + (count + 1) % group, table[i - 1][before].cost + char_bits(mode, count), before, false);
      }
    }
  }
  size_t state = 0;
  for (size_t s = 1; s < kStates; ++s)
    if (table[n - 1][s].cost < table[n - 1][state].cost) state = s;
  // Walk back, cutting a segment wherever one started.
  std::vector<QrSegment> reversed;
  size_t end = n;
  for (size_t i = n; i-- > 0;) {
    const Step& step = table[i][state];
    if (step.starts) {
      reversed.push_back(make_segment(kStateMode[state], bytes.substr(i, end - i)));
      end = i;
    }
    state = step.came_from;
  }
  return {reversed.rbegin(), reversed.rend()};
}

std::expected<QrCode, std::string> encode_qr(std::string_view text) {
  // The segment search takes memory in proportion to the text: a text that no symbol can hold is
  // refused before it starts.
  if (text.size() > kMostQrCharacters) return std::unexpected("data too long");
  constexpr std::array<std::array<int, 2>, 3> kRanges = {{{1, 9}, {10, 26}, {27, 40}}};
  for (const auto [first, last] : kRanges) {
    const std::vector<QrSegment> segments = shortest_segments(text, last);
    try {
      return QrCode::encodeSegments(segments, QrCode::Ecc::MEDIUM, first, last, -1, /*boostEcl=*/false);
    } catch (const qrcodegen::data_too_long&) {
    }
  }
  return std::unexpected("data too long");
}

std::string qr_markup(const QrCode& code) {
  const int size = code.getSize();
  const std::string picture = std::to_string(size + 8);
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + picture + " " + picture +
                    "\" width=\"100%\" height=\"100%\" preserveAspectRatio=\"xMidYMid meet\" "
                    "shape-rendering=\"crispEdges\"><rect width=\"" + picture + "\" height=\"" + picture +
                    "\" fill=\"#ffffff\"/><g fill=\"#0a0a0c\">";
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (code.getModule(x, y))
        out += "<rect x=\"" + std::to_string(x + 4) + "\" y=\"" + std::to_string(y + 4) +
               "\" width=\"1\" height=\"1\"/>";
  return out + "</g></svg>";
}

std::expected<std::string, std::string> qr_svg(std::string_view text) {
  auto code = encode_qr(text);
  if (!code) return std::unexpected(code.error());
  return qr_markup(*code);
}

}  // namespace vz::wallet
