// The .wxk decoder on arbitrary bytes. Beyond "no crash, no leak" it checks the decoder's
// contract: a file that decodes encodes back to exactly the bytes it was read from (less any
// trailing bytes), and a failed decode always explains itself. The packed reader, which opening
// uses, must agree with it on every input: the same error, or records that open alike.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "zaduzored-idod/src/wxk.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto decoded = zaduzored::decode_wxk_file({data, size});
  zaduzored::ByteViewSource source({data, size});
  auto packed = zaduzored::decode_wxk_packed(source, size);
  if (decoded.has_value() != packed.has_value()) __builtin_trap();
  if (!decoded) {
    if (decoded.error().empty() || packed.error() != decoded.error()) __builtin_trap();
    return 0;
  }
  const auto again = zaduzored::encode_wxk_file(*decoded);
  if (!again || again->size() > size || !std::equal(again->begin(), again->end(), data)) __builtin_trap();
  if (decoded->key) {
    const auto whole = zaduzored::open_all_chunks(decoded->container, decoded->key->span());
    if (zaduzored::open_all_chunks(std::move(packed->container), decoded->key->span()) != whole) __builtin_trap();
  }
  return 0;
}
