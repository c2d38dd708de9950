// Writes the golden containers that the container tests open, into FOLDER: "open.wxk" (its key
// stored) and "gated.wxk" (its key wrapped for the one recipient whose signature text is
// FOLDER/signature.txt, its access the wallet in FOLDER/wallet.txt), each sealing
// FOLDER/plaintext.txt as the program seals a file: one layer "audio/mp3" under a fresh layer key,
// here in pieces of kPiece bytes so that a small file holds several chunks. "layer-keys.txt" holds
// a key chain of two layers, the upper key then the one derived from it, in hex. Run it only when
// the format changes on purpose, and commit what it writes:
//   build/test/tests/zaduzored-idod/zaduzored_make_golden tests/zaduzored-idod/golden
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "zaduzored-idod/src/container.hpp"
#include "zaduzored-idod/src/envelope.hpp"
#include "zaduzored-idod/src/keychain.hpp"
#include "zaduzored-idod/src/wxk.hpp"

namespace {

using namespace zaduzored;

constexpr size_t kPiece = 100;

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

std::string_view text_of(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

std::optional<Bytes> seal(const std::string& plaintext, AccessPolicy access, const std::optional<PublicKey>& recipient) {
  ContainerSealer sealer({"audio/mp3"}, derive_layer_keys(1), std::move(access));
  std::vector<SealedChunk> chunks;
  for (size_t at = 0; at < plaintext.size(); at += kPiece)
    chunks.push_back(sealer.seal(0, as_bytes(std::string_view(plaintext).substr(at, kPiece))));
  WxkFile file;
  if (recipient) {
    auto envelope = seal_envelope(sealer.layer_key(0).span(), *recipient);
    if (!envelope) return std::nullopt;
    file.recipients.push_back(std::move(*envelope));
  } else {
    file.key = sealer.layer_key(0);
  }
  file.container = sealer.finish();
  file.container.chunks = std::move(chunks);
  auto bytes = encode_wxk_file(file);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const auto plaintext = read_file(folder / "plaintext.txt");
  const auto signature = read_file(folder / "signature.txt");
  const auto wallet = read_file(folder / "wallet.txt");
  if (!plaintext || !signature || !wallet) {
    std::cerr << "plaintext.txt, signature.txt and wallet.txt must be in " << folder << "\n";
    return 1;
  }
  const auto open = seal(*plaintext, OpenAccess{}, std::nullopt);
  const auto gated = seal(*plaintext, WalletAccess{std::string(vz::text::trim(*wallet))},
                          public_key_from_text(vz::text::trim(*signature)));
  const std::vector<vz::SecretBytes> chain = derive_layer_keys(2);
  const std::string keys = hex_lower(chain[1].span()) + "\n" + hex_lower(chain[0].span()) + "\n";
  if (!open || !gated || !write_file(folder / "open.wxk", text_of(*open)) ||
      !write_file(folder / "gated.wxk", text_of(*gated)) || !write_file(folder / "layer-keys.txt", keys)) {
    std::cerr << "the containers could not be written\n";
    return 1;
  }
  return 0;
}
