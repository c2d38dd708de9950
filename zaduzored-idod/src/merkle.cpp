/*
 * Builds a BLAKE3 hash tree level by level and records, for each leaf, the siblings that lead up
 * to the root; verify_proof replays such a path.
 */
#include "zaduzored-idod/src/merkle.hpp"

#include <sodium.h>

namespace zaduzored {
namespace {

Hash parent(const Hash& left, const Hash& right) { return blake3({left, right}); }

}  // namespace

MerkleTree build_merkle(std::span<const Hash> leaves) {
  MerkleTree tree;
  if (leaves.empty()) {
    tree.root = blake3(ByteView{});
    return tree;
  }
  std::vector<std::vector<Hash>> levels;
  levels.emplace_back(leaves.begin(), leaves.end());
  // Three leaves a, b, c give the level [H(a,b), H(c,c)], then the root H(H(a,b), H(c,c)). A
  // single leaf is its own root with an empty proof.
  while (levels.back().size() >= 2) {
    const std::vector<Hash>& below = levels.back();
    std::vector<Hash> next;
    next.reserve((below.size() + 1) / 2);
    for (size_t j = 0; j < below.size(); j += 2) {
      next.push_back(parent(below[j], j + 1 < below.size() ? below[j + 1] : below[j]));
    }
    levels.push_back(std::move(next));
  }
  tree.root = levels.back().front();

  tree.proofs.resize(leaves.size());
  for (size_t i = 0; i < leaves.size(); ++i) {
    Proof& proof = tree.proofs[i];
    proof.reserve(levels.size() - 1);
    size_t p = i;
    for (size_t level = 0; level + 1 < levels.size(); ++level) {
      const std::vector<Hash>& nodes = levels[level];
      // When p is the odd last node it was paired with itself, so its own hash stands as its
      // sibling.
      const size_t sibling = (p ^ 1) < nodes.size() ? (p ^ 1) : p;
      proof.push_back({nodes[sibling], p % 2 == 0});
      p /= 2;
    }
  }
  return tree;
}

bool verify_proof(const Hash& leaf, std::span<const MerkleNode> proof, const Hash& root) {
  Hash h = leaf;
  for (const MerkleNode& step : proof) h = step.right ? parent(h, step.hash) : parent(step.hash, h);
  // sodium_memcmp compares the whole hash in constant time.
  return sodium_memcmp(h.data(), root.data(), h.size()) == 0;
}

}  // namespace zaduzored
