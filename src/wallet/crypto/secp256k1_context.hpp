#pragma once
// The process's one libsecp256k1 context, randomised once against side channels; safe to share
// between threads for every call the wallet makes.
#include <secp256k1.h>

namespace vz::wallet {

const secp256k1_context* secp256k1_shared_context();

}  // namespace vz::wallet
