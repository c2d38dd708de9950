/*
 * Turns entropy into English recovery phrases, checks phrases and stretches them into seeds.
 * english_words splits the embedded list once and checks that it is sorted, which the binary
 * search in word_index relies on. check_phrase and is_valid_phrase_loosely differ only in how they
 * split words; both hand the words to check_words, which repacks their 11-bit indices and compares
 * the checksum. phrase_of_entropy runs the same packing in reverse, and phrase_seed stands apart
 * from both.
 */
#include "wallet/crypto/bip39.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "common/invariant.hpp"
#include "common/random.hpp"
#include "common/text.hpp"

namespace vz::wallet {

namespace detail {
extern const std::string_view kEnglishWordListText;
}

namespace {

constexpr size_t kWordCount = 2048;

// The index of a word, or -1; the list is sorted, so a binary search finds it.
int word_index(std::string_view word) {
  const auto& words = english_words();
  const auto it = std::lower_bound(words.begin(), words.end(), word);
  return it != words.end() && *it == word ? static_cast<int>(it - words.begin()) : -1;
}

// Accepts 12, 15, 18, 21 or 24 words, the counts whose bits split into whole entropy bytes plus a
// checksum.
bool allowed_word_count(size_t n) { return n >= 12 && n <= 24 && n % 3 == 0; }

// Each word carries 11 bits; the last ENT/32 bits of all of them must be the first bits of
// SHA-256(entropy).
std::expected<void, std::string> check_words(const std::vector<std::string_view>& words) {
  if (!allowed_word_count(words.size())) return std::unexpected("invalid word count");
  const size_t bits = words.size() * 11;
  // For 12 words there are 132 bits: 4 checksum bits and 16 entropy bytes in a 17-byte buffer,
  // with the checksum in the top 4 bits of byte 16. For 24 words the checksum is all of byte 32.
  const size_t checksum_bits = bits / 33;
  const size_t entropy_bytes = (bits - checksum_bits) / 8;
  SecretBytes packed((bits + 7) / 8);
  size_t at = 0;
  for (std::string_view word : words) {
    const int index = word_index(word);
    if (index < 0) return std::unexpected("unknown word");
    // Writes each index most significant bit first, so the bits of word k start at bit 11k of the
    // buffer.
    for (int b = 10; b >= 0; --b, ++at)
      if ((index >> b) & 1) packed[at / 8] |= static_cast<uint8_t>(0x80 >> (at % 8));
  }
  std::array<uint8_t, SHA256_DIGEST_LENGTH> digest;
  SHA256(packed.data(), entropy_bytes, digest.data());
  const uint8_t expected = digest[0] >> (8 - checksum_bits);
  const uint8_t given = packed[entropy_bytes] >> (8 - checksum_bits);
  memzero(digest.data(), digest.size());
  if (expected != given) return std::unexpected("invalid checksum");
  return {};
}

}  // namespace

const std::array<std::string_view, 2048>& english_words() {
  static const std::array<std::string_view, kWordCount> words = [] {
    std::array<std::string_view, kWordCount> out;
    std::string_view rest = detail::kEnglishWordListText;
    for (size_t i = 0; i < kWordCount; ++i) {
      const size_t end = rest.find('\n');
      // Every word, the last included, must end in a newline, and nothing may follow the 2048th.
      if (end == std::string_view::npos) broken_invariant("word list shorter than 2048 words");
      out[i] = rest.substr(0, end);
      rest.remove_prefix(end + 1);
    }
    if (!rest.empty() || !std::ranges::is_sorted(out)) broken_invariant("word list malformed");
    return out;
  }();
  return words;
}

SecretBytes phrase_of_entropy(std::span<const uint8_t> entropy) {
  const size_t entropy_bits = entropy.size() * 8;
  if (entropy_bits < 128 || entropy_bits > 256 || entropy_bits % 32 != 0) broken_invariant("entropy length");
  SecretBytes bytes(entropy.size() + 1);
  std::copy(entropy.begin(), entropy.end(), bytes.data());
  std::array<uint8_t, SHA256_DIGEST_LENGTH> digest;
  SHA256(entropy.data(), entropy.size(), digest.data());
  // One hash byte covers the checksum, which is at most 8 bits (256 / 32).
  bytes[entropy.size()] = digest[0];
  memzero(digest.data(), digest.size());
  // 128 bits give (128 + 4) / 11 = 12 words; 256 bits give 264 / 11 = 24.
  const size_t word_count = (entropy_bits + entropy_bits / 32) / 11;
  SecretBytes phrase(word_count * 9);  // the longest word has 8 letters
  size_t length = 0;
  for (size_t w = 0; w < word_count; ++w) {
    unsigned index = 0;
    // Reads the next 11 bits, most significant first, across the byte boundaries of entropy
    // followed by the hash byte.
    for (size_t b = w * 11; b < w * 11 + 11; ++b) index = (index << 1) | ((bytes[b / 8] >> (7 - b % 8)) & 1);
    if (w != 0) phrase[length++] = ' ';
    const std::string_view word = english_words()[index];
    std::copy(word.begin(), word.end(), phrase.data() + length);
    length += word.size();
  }
  // Copies out only the written length, dropping the unused tail of the buffer of 9 bytes per
  // word.
  return SecretBytes(std::span<const uint8_t>(phrase.data(), length));
}

SecretBytes new_phrase() {
  SecretBytes entropy(32);
  random_bytes(entropy.span());
  return phrase_of_entropy(entropy.span());
}

std::expected<void, std::string> check_phrase(std::string_view phrase) {
  std::vector<std::string_view> words;
  for (size_t start = 0;;) {
    // Splits on every single space. A doubled, leading or trailing space therefore yields an empty
    // word, which fails as an unknown word. An empty phrase is one empty word and fails on the
    // count.
    const size_t space = phrase.find(' ', start);
    words.push_back(phrase.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return check_words(words);
}

bool is_valid_phrase_loosely(std::string_view phrase) {
  std::vector<std::string_view> words;
  std::optional<size_t> word_start;
  for (size_t i = 0; i < phrase.size();) {
    const size_t at = i;
    // decode_utf8 moves i past one code point, so multi-byte white space also separates words.
    if (text::is_white_space(text::decode_utf8(phrase, i))) {
      if (word_start) words.push_back(phrase.substr(*word_start, at - *word_start));
      word_start.reset();
    } else if (!word_start) {
      word_start = at;
    }
  }
  if (word_start) words.push_back(phrase.substr(*word_start));
  return check_words(words).has_value();
}

SecretBytes phrase_seed(std::string_view phrase, std::string_view passphrase) {
  constexpr std::string_view kSaltPrefix = "mnemonic";
  SecretBytes salt(kSaltPrefix.size() + passphrase.size());
  std::copy(kSaltPrefix.begin(), kSaltPrefix.end(), salt.data());
  std::copy(passphrase.begin(), passphrase.end(), salt.data() + kSaltPrefix.size());
  SecretBytes seed(64);
  if (PKCS5_PBKDF2_HMAC(phrase.data(), static_cast<int>(phrase.size()), salt.data(), static_cast<int>(salt.size()),
                        2048, EVP_sha512(), static_cast<int>(seed.size()), seed.data()) != 1)
    broken_invariant("PBKDF2-HMAC-SHA-512 failed");
  return seed;
}

}  // namespace vz::wallet
