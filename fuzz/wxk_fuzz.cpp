// The .wxk decoder on arbitrary bytes. Beyond "no crash, no leak" it checks the decoder's
// contract: a file that decodes encodes back to exactly the bytes it was read from (less any
// trailing bytes), and a failed decode always explains itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "zaduzored-idod/src/wxk.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto decoded = zaduzored::decode_wxk_file({data, size});
  if (!decoded) {
    if (decoded.error().empty()) __builtin_trap();
    return 0;
  }
  const auto again = zaduzored::encode_wxk_file(*decoded);
  if (!again || again->size() > size || !std::equal(again->begin(), again->end(), data)) __builtin_trap();
  return 0;
}
