#pragma once
// Recovery phrases: the English word list, making a phrase from entropy, checking one and its
// seed. Phrases and seeds live in secret buffers; error texts never repeat a word of the phrase.
#include <array>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "common/secret.hpp"

namespace vz::wallet {

// The 2048 words of the English list, in list order.
const std::array<std::string_view, 2048>& english_words();

// The phrase of 16, 20, 24, 28 or 32 bytes of entropy: its words joined by single spaces.
SecretBytes phrase_of_entropy(std::span<const uint8_t> entropy);

// A fresh phrase of 24 words from 256 bits of the system generator.
SecretBytes new_phrase();

// The strict form: words separated by exactly one space, 12, 15, 18, 21 or 24 of them, each in
// the list, with a valid checksum. Fails with "invalid word count", "unknown word" or
// "invalid checksum".
std::expected<void, std::string> check_phrase(std::string_view phrase);

// As check_phrase, but any run of white space separates two words.
bool is_valid_phrase_loosely(std::string_view phrase);

// PBKDF2-HMAC-SHA-512 of the phrase, salt "mnemonic" + passphrase, 2048 rounds: 64 bytes.
SecretBytes phrase_seed(std::string_view phrase, std::string_view passphrase = {});

}  // namespace vz::wallet
