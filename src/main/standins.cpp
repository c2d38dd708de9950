/*
 * load_wallet_state returns a default-constructed WalletState.
 */
#include "main/standins.hpp"

namespace vz::wallet {
WalletState load_wallet_state() { return {}; }
}  // namespace vz::wallet
