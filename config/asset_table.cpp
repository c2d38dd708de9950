/*
 * Serves the embedded asset table: a lookup finds the key's entry through the perfect map and
 * Brotli-decodes its body into a new buffer, a walk hands back the entries still compressed, and
 * the policy-hash query joins the shared hashes with the page's own.
 */
#include "config/asset_table.hpp"

#include <brotli/decode.h>

#include <memory>

namespace vz::config {

// Feeds all input in one go and drains output through a 16 KiB stack chunk; a NEEDS_MORE_OUTPUT
// result just runs the loop again.
std::optional<std::vector<uint8_t>> brotli_decode(std::span<const uint8_t> stored) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(stored.size());
  size_t avail_in = stored.size();
  const uint8_t* next_in = stored.data();
  uint8_t chunk[16384];
  for (;;) {
    size_t avail_out = sizeof chunk;
    uint8_t* next_out = chunk;
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Copied before the result is checked, because the call that reports success may also have
    // filled part of the chunk.
    out.insert(out.end(), chunk, next_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) return out;
    // Needing more input with none left means the stream was cut short.
    if (r == BROTLI_DECODER_RESULT_ERROR || r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> lookup_asset(const AssetTable& table, std::string_view key) {
  const AssetEntry* e = table.asset_entries.find(key);
  if (!e) return std::nullopt;
  return brotli_decode(e->body);
}

std::span<const AssetEntry> walk_assets(const AssetTable& table) { return table.asset_entries.entries; }

std::vector<PolicyHash> page_policy_hashes(const AssetTable& table, std::string_view key) {
  // Common hashes come first and duplicates are kept.
  std::vector<PolicyHash> out(table.common_hashes.begin(), table.common_hashes.end());
  if (const PageHashEntry* page = table.page_hashes.find(key)) {
    out.insert(out.end(), page->hashes.begin(), page->hashes.end());
  }
  return out;
}

}  // namespace vz::config
