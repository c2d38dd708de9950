// Sealing and opening 100 MB in 256 KiB chunks, side by side with the reference: raw libsodium
// XChaCha20-Poly1305 plus BLAKE3 over the same bytes, into buffers allocated once. Five paired
// runs; each prints both times, the container's speed as a share of the reference's (the goal is
// at least 0.8) and the page faults of one pass.
//
// - seal: the sealer the program writes files with, chunk by chunk, against encrypting and
//   hashing every chunk into one sealed buffer;
// - open file: what playing a file costs the program before the engine gets the bytes
//   (read_wxk_for_opening from the page cache, then decrypt_all_chunks into a fresh plaintext)
//   against reading the same file into a buffer allocated once and, for each chunk straight out
//   of it, hashing its leaf, walking its proof to the root and decrypting it with its own nonce
//   and associated data into an output buffer allocated once;
// - open in memory: open_all_chunks of a decoded container against the same primitives over the
//   decoded chunks.
//
// Every decryption of the reference must succeed: one that fails skips the cipher (libsodium
// checks the tag first), which would time less than an open must do.
//
//   zaduzored_idod_bench [runs]
#include <blake3.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/files.hpp"
#include "convert/containers.hpp"
#include "convert/seal.hpp"
#include "zaduzored-idod/src/container.hpp"
#include "zaduzored-idod/src/keychain.hpp"
#include "zaduzored-idod/src/merkle.hpp"
#include "zaduzored-idod/src/wxk.hpp"
#include "smoke.hpp"

namespace fs = std::filesystem;
using namespace zaduzored;

namespace {

const size_t kPayload = vz::bench::sized<size_t>(100'000'000, 4'000'000);
constexpr size_t kChunk = 262144;

std::vector<ByteView> chunks_of(const Bytes& all) {
  std::vector<ByteView> out;
  for (size_t at = 0; at < all.size(); at += kChunk) out.push_back(ByteView(all).subspan(at, std::min(kChunk, all.size() - at)));
  return out;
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

void node(const uint8_t left[32], const uint8_t right[32], uint8_t out[32]) {
  blake3_hasher h;
  blake3_hasher_init(&h);
  blake3_hasher_update(&h, left, 32);
  blake3_hasher_update(&h, right, 32);
  blake3_hasher_finalize(&h, out, 32);
}

// Whether the proof leads from `leaf` to `root`.
bool holds(const uint8_t leaf[32], const Proof& proof, const Hash& root) {
  uint8_t h[32];
  std::copy_n(leaf, 32, h);
  for (const MerkleNode& step : proof) step.right ? node(h, step.hash.data(), h) : node(step.hash.data(), h, h);
  return std::equal(h, h + 32, root.begin());
}

struct Pass {
  double ms = 0;
  long faults = 0;
};

long minor_faults() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// The fastest of a few passes of `run`, each `run` doing the work once.
template <class F>
Pass best_of(int passes, F run) {
  Pass best{1e300, 0};
  for (int p = 0; p < passes; ++p) {
    const long f0 = minor_faults();
    const auto t0 = std::chrono::steady_clock::now();
    if (!run()) {
      std::fprintf(stderr, "a pass failed\n");
      std::exit(1);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (ms < best.ms) best = {ms, minor_faults() - f0};
  }
  return best;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

void report(const char* what, int run, const Pass& ours, const Pass& ref) {
  std::printf("  %-15s run %d: container %.1f ms (%ld faults), reference %.1f ms (%ld faults): %.2f of its speed\n",
              what, run, ours.ms, ours.faults, ref.ms, ref.faults, ref.ms / ours.ms);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  constexpr int kPasses = 3;
  if (sodium_init() < 0) return 1;
  std::printf("cores %u, load average %s\n", std::thread::hardware_concurrency(), load_average().c_str());

  const Bytes payload = random_bytes(kPayload);
  const std::vector<ByteView> parts = chunks_of(payload);
  // The file the open pair reads: an open container of the payload, written by the program's
  // sealing writer; the pair in memory opens its decoded form.
  const fs::path path = fs::temp_directory_path() / ("vz-container-bench-" + std::to_string(::getpid()) + ".wxk");
  {
    vz::convert::SealingWriter writer(path.string(), "mp3", OpenAccess{}, true);
    const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    if (!writer.write(text) || !writer.finish({})) {
      std::fprintf(stderr, "sealing the file failed\n");
      return 1;
    }
  }
  const size_t file_size = fs::file_size(path);
  const WxkFile file = *decode_wxk_file(as_bytes(*vz::files::read_regular_file(path, size_t{1} << 32)));
  const vz::SecretBytes key = *file.key;
  // Where each chunk's sealed text lies in the file, for the reference (found once, not timed).
  std::vector<std::pair<size_t, size_t>> ct_at;
  {
    const auto bytes = *vz::files::read_regular_file(path, size_t{1} << 32);
    const auto decoded = *decode_wxk_file(as_bytes(bytes));
    const auto* from = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto* end = from + bytes.size();
    for (const SealedChunk& c : decoded.container.chunks) {
      from = std::search(from, end, c.ct.begin(), c.ct.begin() + 64);
      ct_at.push_back({static_cast<size_t>(from - reinterpret_cast<const uint8_t*>(bytes.data())), c.ct.size()});
      from += c.ct.size();
    }
  }

  Bytes sealed_ref(kPayload + parts.size() * kTagSize);
  Bytes file_ref(file_size);
  Bytes plain_ref(kPayload);
  const std::vector<vz::SecretBytes> keys{key};
  uint8_t hash[32];
  // Each chunk's nonce and associated data, made once: building them is no part of the primitives.
  const SealedContainer& sealed = file.container;
  std::vector<Nonce> nonces;
  std::vector<Bytes> aads;
  for (const SealedChunk& c : sealed.chunks) {
    nonces.push_back(chunk_nonce(sealed.header.nonce_prefix, c.seq));
    aads.push_back(chunk_aad(sealed.header.id, c.layer, c.index));
  }

  // `ct_of(g)` gives where chunk g's sealed text is and its length.
  const auto reference_open = [&](auto&& ct_of) {
    uint8_t* out = plain_ref.data();
    for (size_t g = 0; g < parts.size(); ++g) {
      const auto [ct, size] = ct_of(g);
      leaf(g, ct, size, hash);
      if (!holds(hash, sealed.proofs[g], sealed.header.merkle_root)) return false;
      if (crypto_aead_xchacha20poly1305_ietf_decrypt(out, nullptr, nullptr, ct, size, aads[g].data(), aads[g].size(),
                                                     nonces[g].data(), key.data()) != 0) {
        return false;
      }
      out += size - kTagSize;
    }
    return true;
  };

  std::printf("100 MB in 256 KiB chunks, best of %d passes per run\n", kPasses);
  for (int run = 1; run <= runs; ++run) {
    const Pass seal = best_of(kPasses, [&] {
      ContainerSealer sealer({"audio/mp3"}, keys, OpenAccess{});
      size_t sealed_bytes = 0;
      for (ByteView part : parts) sealed_bytes += sealer.seal(0, part).ct.size();
      return sealer.finish().header.chunk_count == parts.size() && sealed_bytes == sealed_ref.size();
    });
    const Pass seal_ref = best_of(kPasses, [&] {
      uint8_t nonce[24] = {};
      uint8_t* out = sealed_ref.data();
      for (size_t g = 0; g < parts.size(); ++g) {
        nonce[23] = static_cast<uint8_t>(g);
        unsigned long long n = 0;
        crypto_aead_xchacha20poly1305_ietf_encrypt(out, &n, parts[g].data(), parts[g].size(), nullptr, 0, nullptr,
                                                   nonce, key.data());
        leaf(g, out, n, hash);
        out += n;
      }
      return true;
    });
    report("seal", run, seal, seal_ref);

    const Pass open = best_of(kPasses, [&] {
      auto opened = vz::convert::read_wxk_for_opening(path.string());
      if (!opened) return false;
      auto plain = vz::convert::decrypt_all_chunks(std::move(opened->container), opened->key->span());
      return plain && (*plain)->size() == kPayload;
    });
    const Pass open_ref = best_of(kPasses, [&] {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return false;
      size_t got = 0;
      for (ssize_t n; got < file_ref.size() && (n = ::read(fd, file_ref.data() + got, file_ref.size() - got)) > 0;)
        got += static_cast<size_t>(n);
      ::close(fd);
      return got == file_ref.size() && reference_open([&](size_t g) {
               return std::pair<const uint8_t*, size_t>{file_ref.data() + ct_at[g].first, ct_at[g].second};
             });
    });
    report("open file", run, open, open_ref);

    const Pass mem = best_of(kPasses, [&] {
      auto plain = open_all_chunks(file.container, key.span());
      return plain && plain->size() == kPayload;
    });
    const Pass mem_ref = best_of(kPasses, [&] {
      return reference_open([&](size_t g) {
        const Bytes& ct = file.container.chunks[g].ct;
        return std::pair<const uint8_t*, size_t>{ct.data(), ct.size()};
      });
    });
    report("open in memory", run, mem, mem_ref);
  }
  std::printf("load average after %s\n", load_average().c_str());
  fs::remove(path);
  return 0;
}
