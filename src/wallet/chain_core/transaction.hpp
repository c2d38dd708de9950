#pragma once
// RLP and EIP-1559 (type 2) transactions: the unsigned payload, its keccak-256 digest, the
// recoverable secp256k1 signature and the EIP-2718 envelope the node takes.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "wallet/chain_core/quantity.hpp"

namespace vz::wallet {

using Bytes = std::vector<uint8_t>;

// RLP items: a byte string, or a list of already encoded items.
Bytes rlp_bytes(std::span<const uint8_t> bytes);
Bytes rlp_integer(const U256& value);
Bytes rlp_list(std::span<const Bytes> encoded_items);

struct Eip1559Transaction {
  uint64_t chain_id = 0;
  U256 nonce;
  U256 max_priority_fee_per_gas;
  U256 max_fee_per_gas;
  U256 gas_limit;
  Address to{};
  U256 value;
  Bytes data;  // the access list is always empty
};

// 0x02 followed by the RLP of the nine fields: what is hashed and signed.
Bytes signing_payload(const Eip1559Transaction& tx);

// The envelope 0x02 || rlp([fields..., y_parity, r, s]) signed with the 32-byte secret key.
// Fails with "signature error" for a key that cannot sign.
std::expected<Bytes, std::string> sign_transaction(const Eip1559Transaction& tx, std::span<const uint8_t> secret);

}  // namespace vz::wallet
