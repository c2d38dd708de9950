#pragma once
// The bodies of the streaming commands: "cmd_start_pair", "cmd_authenticate", "cmd_random_radio",
// "cmd_track_stream_url", "cmd_current_jwt" and "cmd_logout". Each request command builds its own
// client and makes at most one request; none retries or refreshes the token. The session is
// reached through its part's strand, for its steps only: requests run off it.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/runtime.hpp"
#include "streaming/records.hpp"
#include "streaming/service.hpp"
#include "streaming/session.hpp"

namespace vz::streaming {

std::expected<PairStart, std::string> cmd_start_pair(const Service& service);

// A poll that finds the pairing complete ("paired" with token, user and expiry) saves the session
// and then puts it into the cache; a failed save is the answer and the cache stays as it was.
std::expected<AuthStatus, std::string> cmd_authenticate(const Service& service, const Later<SessionCache>& sessions,
                                                        const std::string& pairing_code);

// The service's selection in its order, each record as it came except its artwork address: an
// absolute http or https address stays as it is, a relative reference is answered resolved against
// the service's base address, and anything else becomes null.
std::expected<std::vector<StreamingTrack>, std::string> cmd_random_radio(const Service& service,
                                                                         const Later<SessionCache>& sessions,
                                                                         const std::vector<std::string>& genres,
                                                                         bool exclude_explicit);

std::expected<std::string, std::string> cmd_track_stream_url(const Service& service,
                                                             const Later<SessionCache>& sessions,
                                                             const std::string& track_id);

std::expected<std::optional<std::string>, std::string> cmd_current_jwt(const Later<SessionCache>& sessions);

// Deletes "session.json" and empties the cache; the service is not told.
std::expected<void, std::string> cmd_logout(const Later<SessionCache>& sessions);

}  // namespace vz::streaming
