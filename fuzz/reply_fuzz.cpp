// The streaming service's reply reader on arbitrary bodies, read as each of the replies the
// client expects; whatever it accepts must reach the page as a compact JSON text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "streaming/records.hpp"
#include "streaming/service.hpp"

namespace {

template <class Payload>
void read_as(std::string_view body) {
  const auto reply = vz::streaming::read_reply<Payload>(body);
  if (reply && vz::to_compact(vz::Json(*reply)).empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  read_as<vz::streaming::PairStart>(body);
  read_as<vz::streaming::PairResponse>(body);
  read_as<std::vector<vz::streaming::StreamingTrack>>(body);
  const auto address = vz::streaming::read_reply<vz::streaming::R>(body);
  (void)address;
  return 0;
}
