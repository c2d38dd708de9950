/*
 * Encodes values in RLP and builds EIP-1559 transactions from them. field_items lays out the nine
 * fields in order, and typed puts the 0x02 type byte before their RLP list. sign_transaction
 * hashes that payload, signs the digest and appends y parity, r and s to the same fields before
 * wrapping them again.
 */
#include "wallet/chain_core/transaction.hpp"

#include "wallet/crypto/keccak.hpp"
#include "wallet/crypto/keys.hpp"

namespace vz::wallet {

namespace {

void append(Bytes& out, std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// The RLP header of a string (0x80) or list (0xc0) of `length` bytes.
Bytes rlp_header(uint8_t base, size_t length) {
  // Up to 55 bytes the length sits in the prefix itself. Longer payloads get base + 55 + the size
  // of the big-endian length, then that length, so a 56-byte string starts 0xb8 0x38.
  if (length <= 55) return {static_cast<uint8_t>(base + length)};
  const Bytes length_bytes = minimal_be_bytes(U256(length));
  Bytes out{static_cast<uint8_t>(base + 55 + length_bytes.size())};
  append(out, length_bytes);
  return out;
}

std::vector<Bytes> field_items(const Eip1559Transaction& tx) {
  // This is the order the digest covers; the closing rlp_list({}) is the empty access list, the
  // single byte 0xc0.
  return {rlp_integer(tx.chain_id),
          rlp_integer(tx.nonce),
          rlp_integer(tx.max_priority_fee_per_gas),
          rlp_integer(tx.max_fee_per_gas),
          rlp_integer(tx.gas_limit),
          rlp_bytes(tx.to),
          rlp_integer(tx.value),
          rlp_bytes(tx.data),
          rlp_list({})};
}

Bytes typed(const std::vector<Bytes>& items) {
  Bytes out{0x02};
  append(out, rlp_list(items));
  return out;
}

}  // namespace

Bytes rlp_bytes(std::span<const uint8_t> bytes) {
  // A lone byte below 0x80 is its own encoding with no prefix; an empty span gets just 0x80.
  if (bytes.size() == 1 && bytes[0] < 0x80) return {bytes[0]};
  Bytes out = rlp_header(0x80, bytes.size());
  append(out, bytes);
  return out;
}

Bytes rlp_integer(const U256& value) { return rlp_bytes(minimal_be_bytes(value)); }

Bytes rlp_list(std::span<const Bytes> encoded_items) {
  size_t length = 0;
  // The header needs the total payload length, so the item sizes are summed before any item is
  // copied.
  for (const auto& item : encoded_items) length += item.size();
  Bytes out = rlp_header(0xc0, length);
  for (const auto& item : encoded_items) append(out, item);
  return out;
}

Bytes signing_payload(const Eip1559Transaction& tx) { return typed(field_items(tx)); }

std::expected<Bytes, std::string> sign_transaction(const Eip1559Transaction& tx, std::span<const uint8_t> secret) {
  const Hash256 digest = keccak256(signing_payload(tx));
  const auto signature = sign_recoverable(secret, digest);
  if (!signature) return std::unexpected(signature.error());
  const auto word = [&](size_t offset) {
    U256 value = 0;
    // Packs 32 big-endian signature bytes into a U256, so rlp_integer writes r and s without
    // leading zero bytes.
    for (size_t i = 0; i < 32; ++i) value = (value << 8) | signature->rs[offset + i];
    return value;
  };
  std::vector<Bytes> items = field_items(tx);
  items.push_back(rlp_integer(static_cast<unsigned>(signature->recovery_id)));
  items.push_back(rlp_integer(word(0)));
  items.push_back(rlp_integer(word(32)));
  return typed(items);
}

}  // namespace vz::wallet
