// Sealing and opening 100 MB in 256 KiB chunks, side by side with the reference: raw libsodium
// XChaCha20-Poly1305 plus BLAKE3 over the same bytes, into buffers allocated once. The container
// adds associated data, the Merkle tree, proofs and per-chunk records on top; the goal is at
// least 0.8 of the reference's speed. Compare the bytes_per_second of each pair.
//
// A sealed container is 100 MB of new memory on every run, which the reference's reused buffer
// is not. So that the pairs compare the same work, the heap keeps freed memory instead of
// handing it back to the kernel; with VEVOZODID_BENCH_FRESH_MEMORY=1 in the environment it does
// not, and sealing then also pays the kernel's first-touch cost of every page.
#include <benchmark/benchmark.h>
#include <blake3.h>
#include <malloc.h>
#include <sodium.h>

#include <cstdlib>

#include "zaduzored-idod/src/container.hpp"
#include "zaduzored-idod/src/keychain.hpp"

namespace zaduzored {
namespace {

const bool kWarmHeap = [] {
  if (std::getenv("VEVOZODID_BENCH_FRESH_MEMORY")) return false;
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();

constexpr size_t kPayload = 100'000'000;
constexpr size_t kChunk = 262144;

const Bytes& payload() {
  static const Bytes data = random_bytes(kPayload);
  return data;
}

std::vector<ByteView> chunks() {
  std::vector<ByteView> out;
  const ByteView all = payload();
  for (size_t at = 0; at < all.size(); at += kChunk) out.push_back(all.subspan(at, std::min(kChunk, all.size() - at)));
  return out;
}

ContainerSpec container_request() {
  ContainerSpec s;
  s.layers.push_back({"audio/mp3", chunks()});
  return s;
}

const vz::SecretBytes& content_key() {
  static const vz::SecretBytes key = std::move(derive_layer_keys(1)[0]);
  return key;
}

void leaf(uint64_t seq, const uint8_t* ct, size_t n, uint8_t out[32]) {
  blake3_hasher h;
  blake3_hasher_init(&h);
  const auto low = static_cast<uint32_t>(seq);
  const uint8_t le[4] = {static_cast<uint8_t>(low), static_cast<uint8_t>(low >> 8), static_cast<uint8_t>(low >> 16),
                         static_cast<uint8_t>(low >> 24)};
  blake3_hasher_update(&h, le, 4);
  blake3_hasher_update(&h, ct, n);
  blake3_hasher_finalize(&h, out, 32);
}

void BM_ReferenceSeal(benchmark::State& state) {
  if (sodium_init() < 0) state.SkipWithError("sodium_init");
  state.SetLabel(kWarmHeap ? "warm heap" : "fresh memory");
  const std::vector<ByteView> parts = chunks();
  Bytes sealed(kPayload + parts.size() * kTagSize);
  uint8_t nonce[24] = {}, hash[32];
  for (auto _ : state) {
    uint8_t* out = sealed.data();
    for (size_t g = 0; g < parts.size(); ++g) {
      nonce[23] = static_cast<uint8_t>(g);
      unsigned long long n = 0;
      crypto_aead_xchacha20poly1305_ietf_encrypt(out, &n, parts[g].data(), parts[g].size(), nullptr, 0, nullptr, nonce,
                                                 content_key().data());
      leaf(g, out, n, hash);
      out += n;
    }
    benchmark::DoNotOptimize(hash);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
}
BENCHMARK(BM_ReferenceSeal)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_SealContainer(benchmark::State& state) {
  const ContainerSpec s = container_request();
  const std::vector<vz::SecretBytes> keys{content_key()};
  for (auto _ : state) {
    SealedContainer c = seal_container(s, keys);
    benchmark::DoNotOptimize(c.header.merkle_root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
}
BENCHMARK(BM_SealContainer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_ReferenceOpen(benchmark::State& state) {
  if (sodium_init() < 0) state.SkipWithError("sodium_init");
  const std::vector<ByteView> parts = chunks();
  std::vector<Bytes> sealed;
  uint8_t nonce[24] = {}, hash[32];
  for (size_t g = 0; g < parts.size(); ++g) {
    nonce[23] = static_cast<uint8_t>(g);
    Bytes ct(parts[g].size() + kTagSize);
    crypto_aead_xchacha20poly1305_ietf_encrypt(ct.data(), nullptr, parts[g].data(), parts[g].size(), nullptr, 0,
                                               nullptr, nonce, content_key().data());
    sealed.push_back(std::move(ct));
  }
  Bytes plain(kChunk);
  for (auto _ : state) {
    for (size_t g = 0; g < sealed.size(); ++g) {
      leaf(g, sealed[g].data(), sealed[g].size(), hash);
      benchmark::DoNotOptimize(hash);
      nonce[23] = static_cast<uint8_t>(g);
      if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), nullptr, nullptr, sealed[g].data(), sealed[g].size(),
                                                     nullptr, 0, nonce, content_key().data()) != 0) {
        state.SkipWithError("reference chunk did not open");
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
}
BENCHMARK(BM_ReferenceOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_OpenAllChunks(benchmark::State& state) {
  const SealedContainer c = seal_container(container_request(), std::vector{content_key()});
  for (auto _ : state) {
    const ChunkIndex index(c);
    size_t total = 0;
    for (uint64_t seq = 0; seq < c.chunks.size(); ++seq) {
      auto plain = open_chunk(c, index, seq, content_key().span());
      if (!plain) state.SkipWithError("chunk did not open");
      total += plain->size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
}
BENCHMARK(BM_OpenAllChunks)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
}  // namespace zaduzored
