// The tree's shape for small leaf counts, written out node by node, and what a proof refuses.
#include <gtest/gtest.h>

#include "test_util.hpp"
#include "zaduzored-idod/src/merkle.hpp"

namespace zaduzored {
namespace {

// A leaf is the hash of its one byte; H hashes the two 32-byte inputs concatenated, left first.
Hash leaf(uint8_t n) { return blake3(Bytes{n}); }
Hash H(const Hash& a, const Hash& b) { return blake3({a, b}); }

TEST(Merkle, EmptyAndSingleLeaf) {
  const MerkleTree empty = build_merkle({});
  // No leaves give the hash of empty input as root and no proofs.
  EXPECT_EQ(empty.root, blake3(Bytes{}));
  EXPECT_TRUE(empty.proofs.empty());

  const Hash l0 = leaf(0);
  const MerkleTree one = build_merkle(std::vector<Hash>{l0});
  // One leaf is its own root, with an empty proof.
  EXPECT_EQ(one.root, l0);
  ASSERT_EQ(one.proofs.size(), 1u);
  EXPECT_TRUE(one.proofs[0].empty());
  EXPECT_TRUE(verify_proof(l0, one.proofs[0], one.root));
  EXPECT_FALSE(verify_proof(leaf(1), one.proofs[0], one.root));
}

TEST(Merkle, TwoThreeAndFiveLeaves) {
  const Hash l0 = leaf(0), l1 = leaf(1), l2 = leaf(2), l3 = leaf(3), l4 = leaf(4);

  const MerkleTree two = build_merkle(std::vector<Hash>{l0, l1});
  EXPECT_EQ(two.root, H(l0, l1));
  // A step holds the sibling hash and a flag; true puts the sibling on the right, so the path
  // becomes H(path, sibling).
  EXPECT_EQ(two.proofs, (std::vector<Proof>{{{l1, true}}, {{l0, false}}}));

  // An odd last node is paired with itself, never carried up.
  const MerkleTree three = build_merkle(std::vector<Hash>{l0, l1, l2});
  const Hash a = H(l0, l1), b = H(l2, l2);
  EXPECT_EQ(three.root, H(a, b));
  // Leaf 2's proof starts by pairing it with itself.
  EXPECT_EQ(three.proofs[0], (Proof{{l1, true}, {b, true}}));
  EXPECT_EQ(three.proofs[1], (Proof{{l0, false}, {b, true}}));
  EXPECT_EQ(three.proofs[2], (Proof{{l2, true}, {a, false}}));

  // Levels of 5, 3, 2 and 1 hashes.
  const MerkleTree five = build_merkle(std::vector<Hash>{l0, l1, l2, l3, l4});
  const Hash p01 = H(l0, l1), p23 = H(l2, l3), p44 = H(l4, l4);
  const Hash q0 = H(p01, p23), q1 = H(p44, p44);
  EXPECT_EQ(five.root, H(q0, q1));
  ASSERT_EQ(five.proofs.size(), 5u);
  // Leaf 4 hashes to p44 with itself, p44 to q1 with itself, then q1 sits right of q0: flags true,
  // true, false.
  EXPECT_EQ(five.proofs[4], (Proof{{l4, true}, {p44, true}, {q0, false}}));
  EXPECT_EQ(five.proofs[2], (Proof{{l3, true}, {p01, false}, {q1, true}}));

  const std::vector<Hash> leaves{l0, l1, l2, l3, l4};
  for (size_t i = 0; i < leaves.size(); ++i) {
    // Every proof has one step per level above the leaves, three for five leaves.
    EXPECT_EQ(five.proofs[i].size(), 3u);
    EXPECT_TRUE(verify_proof(leaves[i], five.proofs[i], five.root)) << i;
  }
}

TEST(Merkle, AProofHoldsOnlyForItsLeafAndRoot) {
  const std::vector<Hash> leaves{leaf(0), leaf(1), leaf(2), leaf(3), leaf(4)};
  const MerkleTree tree = build_merkle(leaves);
  for (size_t i = 0; i < leaves.size(); ++i) {
    // A proof must fail for the next leaf, wrapping round to leaf 0.
    EXPECT_FALSE(verify_proof(leaves[(i + 1) % leaves.size()], tree.proofs[i], tree.root)) << i;
    Hash on_path = leaves[i];
    for (size_t step = 0; step < tree.proofs[i].size(); ++step) {
      const MerkleNode& node = tree.proofs[i][step];
      // A self-paired step hashes the same input twice: its flag cannot matter.
      if (node.hash != on_path) {
        Proof flipped = tree.proofs[i];
        flipped[step].right = !flipped[step].right;
        EXPECT_FALSE(verify_proof(leaves[i], flipped, tree.root)) << i << " step " << step;
      }
      // The running hash is rebuilt as the verifier builds it, so the self-pair check at the next
      // step compares against the right value.
      on_path = node.right ? H(on_path, node.hash) : H(node.hash, on_path);
    }
    Hash other_root = tree.root;
    other_root[0] ^= 1;
    // A one-bit change in the root is enough for refusal.
    EXPECT_FALSE(verify_proof(leaves[i], tree.proofs[i], other_root));
  }
}

}  // namespace
}  // namespace zaduzored
