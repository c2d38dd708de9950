// The rows of the streaming service client. Every row is a network task: the requests wait on the
// service, and the session's steps, on its part's strand, may wait on the Secret Service.
#include "main/command_table.hpp"
#include "main/endpoints.hpp"
#include "streaming/commands.hpp"

namespace vz::app {

void register_streaming_commands(CommandTable& table, const Endpoints& endpoints) {
  using namespace streaming;
  const Service service{.origin = endpoints.service};
  using Sessions = Later<SessionCache>;
  table.network("cmd_start_pair", [service] { return cmd_start_pair(service); });
  table.network("cmd_authenticate", args(arg::text("pairingCode")),
                [service](Sessions sessions, const std::string& code) { return cmd_authenticate(service, sessions, code); });
  table.network("cmd_random_radio", args(arg::text_list("genres"), arg::boolean("excludeExplicit")),
                [service](Sessions sessions, const std::vector<std::string>& genres, bool exclude_explicit) {
                  return cmd_random_radio(service, sessions, genres, exclude_explicit);
                });
  table.network("cmd_track_stream_url", args(arg::text("trackId")),
                [service](Sessions sessions, const std::string& track_id) {
                  return cmd_track_stream_url(service, sessions, track_id);
                });
  table.network("cmd_current_jwt", [](Sessions sessions) { return cmd_current_jwt(sessions); });
  table.network("cmd_logout", [](Sessions sessions) { return cmd_logout(sessions); });
}

}  // namespace vz::app
