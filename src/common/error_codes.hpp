#pragma once
// The error codes commands answer: each is the whole error text, or (the three marked) the text
// before ": " and the underlying error. The page translates "err." followed by the code; every
// code it translates is one of these (tests/common/error_codes_test.cpp). A new code is added
// here, to kAll, and named from here where it is answered.
#include <array>
#include <string_view>

namespace vz::error_code {

// The vault: lock state, wallets, passwords, keys and the address book.
inline constexpr const char* kLocked = "LOCKED";
inline constexpr const char* kWrongPassword = "WRONG_PASSWORD";
inline constexpr const char* kPasswordRequired = "PASSWORD_REQUIRED";
inline constexpr const char* kPasswordTooShort = "PASSWORD_TOO_SHORT";
inline constexpr const char* kNoWallet = "NO_WALLET";
inline constexpr const char* kNoActiveWallet = "NO_ACTIVE_WALLET";
inline constexpr const char* kNoSuchWallet = "NO_SUCH_WALLET";
inline constexpr const char* kWalletExists = "WALLET_EXISTS";
inline constexpr const char* kKeystoreError = "KEYSTORE_ERROR";
inline constexpr const char* kInvalidPrivateKey = "INVALID_PRIVATE_KEY";
inline constexpr const char* kInvalidMnemonic = "INVALID_MNEMONIC";
inline constexpr const char* kNoSuchNetwork = "NO_SUCH_NETWORK";
inline constexpr const char* kBadAddress = "BAD_ADDRESS";
inline constexpr const char* kContactExists = "CONTACT_EXISTS";
// A keystore file that cannot be written: "IO: " and the file error.
inline constexpr const char* kIo = "IO";
// Backup files.
inline constexpr const char* kBadFile = "BAD_FILE";
inline constexpr const char* kNotZovezada = "NOT_ZOVEZADA";
inline constexpr const char* kBadVersion = "BAD_VERSION";
inline constexpr const char* kCorrupt = "CORRUPT";
inline constexpr const char* kTooManyWallets = "TOO_MANY_WALLETS";
// The chain: transfers and account activity.
inline constexpr const char* kBadRecipient = "BAD_RECIPIENT";
inline constexpr const char* kBadAmount = "BAD_AMOUNT";
inline constexpr const char* kNoTokenOnNetwork = "NO_TOKEN_ON_NETWORK";
inline constexpr const char* kInsufficientGas = "INSUFFICIENT_GAS";
// "ESTIMATE_FAILED: " and the fee estimate's error.
inline constexpr const char* kEstimateFailed = "ESTIMATE_FAILED";
// A broadcast whose outcome is unknown: "MAYBE_SENT: 0x", the signed transaction's hash, ": " and
// the failure, so that the page can say where to look before it is sent again.
inline constexpr const char* kMaybeSent = "MAYBE_SENT";
inline constexpr const char* kNoApiKey = "NO_API_KEY";
// The streaming service.
inline constexpr const char* kAuthRequired = "AUTH_REQUIRED";
inline constexpr const char* kAuthExpired = "AUTH_EXPIRED";
// A dialog the user cancelled.
inline constexpr const char* kCancelled = "CANCELLED";

inline constexpr auto kAll = std::to_array<std::string_view>({
    kLocked, kWrongPassword, kPasswordRequired, kPasswordTooShort, kNoWallet, kNoActiveWallet, kNoSuchWallet,
    kWalletExists, kKeystoreError, kInvalidPrivateKey, kInvalidMnemonic, kNoSuchNetwork, kBadAddress,
    kContactExists, kIo, kBadFile, kNotZovezada, kBadVersion, kCorrupt, kTooManyWallets, kBadRecipient, kBadAmount,
    kNoTokenOnNetwork, kInsufficientGas, kEstimateFailed, kMaybeSent, kNoApiKey, kAuthRequired, kAuthExpired, kCancelled,
});

}  // namespace vz::error_code
