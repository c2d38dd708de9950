// The readers of outside replies on arbitrary bodies: the streaming service's reply reader, read
// as each of the replies the client expects (whatever it accepts must reach the page as a compact
// JSON text), and the node's and the explorer's replies, parsed with the nesting bound and then
// walked as the clients walk them (written out, copied, turned into activity rows). Each body is
// also tried wrapped in as many arrays or objects as its first two bytes say, up to a depth far
// past the bound, so that deep replies are reached whatever the input length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/json_depth.hpp"
#include "streaming/records.hpp"
#include "streaming/service.hpp"
#include "wallet/chain/activity.hpp"
#include "wallet/chain/rpc.hpp"

namespace {

template <class Payload>
void read_as(std::string_view body) {
  const auto reply = vz::streaming::read_reply<Payload>(body);
  if (reply && vz::to_compact(vz::Json(*reply)).empty()) std::abort();
}

void streaming_replies(std::string_view body) {
  read_as<vz::streaming::PairStart>(body);
  read_as<vz::streaming::PairResponse>(body);
  read_as<std::vector<vz::streaming::StreamingTrack>>(body);
  const auto address = vz::streaming::read_reply<vz::streaming::R>(body);
  (void)address;
}

void chain_replies(std::string_view body) {
  using vz::wallet::RpcValue;
  const RpcValue reply = vz::json_depth::parse<RpcValue>(body);
  if (reply.is_discarded()) return;
  // A node's error member is answered as its compact text.
  if (reply.is_object())
    if (auto error = reply.find("error"); error != reply.end())
      if (error->dump(-1, ' ', false, RpcValue::error_handler_t::replace).empty()) std::abort();
  const RpcValue copy = reply;
  if (copy != reply) std::abort();
  // An explorer's rows are copied out of "result" and read as activity.
  if (reply.is_object())
    if (auto result = reply.find("result"); result != reply.end() && result->is_array()) {
      const std::vector<RpcValue> rows(result->begin(), result->end());
      const vz::wallet::ActivityCopy account{"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", vz::SecretBytes(),
                                             vz::wallet::Network{}};
      (void)vz::wallet::activity_items(account, rows, rows);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  streaming_replies(body);
  chain_replies(body);
  if (size >= 2) {
    // Levels around the rest: up to 255 (either side of the bound), or for a first byte from
    // 0xF0 on, a multiple of 1024 up to 262 144. Objects or arrays by the first byte's lowest bit.
    const size_t levels = data[0] >= 0xF0 ? (size_t{data[1]} + 1) * 1024 : data[1];
    const bool objects = data[0] & 1;
    std::string deep;
    deep.reserve(levels * 6 + size);
    for (size_t i = 0; i < levels; ++i) deep += objects ? R"({"e":)" : "[";
    deep.append(body.substr(2));
    for (size_t i = 0; i < levels; ++i) deep += objects ? "}" : "]";
    streaming_replies(deep);
    chain_replies(deep);
    chain_replies(R"({"error":)" + deep + "}");
  }
  return 0;
}
