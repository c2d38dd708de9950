#pragma once
// Stand-ins for what other subsystems provide: the wallet state. Each is tiny, keeps the name and
// shape that start-up uses, and is deleted from here when the real one lands (start-up then
// includes the real header instead).

namespace vz::wallet {
// Stand-in: the default wallet state.
class WalletState {};
WalletState load_wallet_state();
}  // namespace vz::wallet
