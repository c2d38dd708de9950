#pragma once
// The hash tree that binds a container's chunks: plain BLAKE3 over leaves and inner nodes alike,
// an odd last node paired with itself, and the empty tree's root BLAKE3 of nothing.
#include <span>
#include <vector>

#include "zaduzored-idod/src/crypto.hpp"

namespace zaduzored {

// One step of a proof: the sibling hash at this level, and whether it is the right-hand input
// of the parent (the node on the path is then a left child).
struct MerkleNode {
  Hash hash{};
  bool right = false;
  bool operator==(const MerkleNode&) const = default;
};

// Sibling hashes from the leaf's level up to the level just below the root.
using Proof = std::vector<MerkleNode>;

struct MerkleTree {
  Hash root{};
  std::vector<Proof> proofs;  // the proof of leaf i at position i
};

MerkleTree build_merkle(std::span<const Hash> leaves);

// True when `proof` leads from `leaf` to `root`; an empty proof holds exactly when leaf == root.
bool verify_proof(const Hash& leaf, std::span<const MerkleNode> proof, const Hash& root);

}  // namespace zaduzored
