#pragma once
// Where the outside hosts are: one value made at start-up from the build's settings and, in the
// test build, the test configuration, then handed to the commands that talk to a host. Adding a
// host is a field here, a row in endpoints.cpp's table, and its build setting in CMakeLists.txt.
#include <expected>
#include <string>

#include "common/json.hpp"

namespace vz::app {

struct Endpoints {
  std::string service;      // the streaming service's origin; only its https URLs get a stream's token
  std::string lyrics;       // the synced-lyrics service's origin
  std::string explorer;     // the block explorer API's origin
  std::string rpc_amoy;     // JSON-RPC endpoint of the test network
  std::string rpc_polygon;  // JSON-RPC endpoint of the main network
  std::string wexa_token;   // the token's contract address on the test network
  bool auth_required = false;  // whether the service asks for a pairing at start (only a test says so)
};

// The build's settings.
Endpoints built_in_endpoints();

// Replaces the hosts the test configuration names (its members other than the shell's own):
// "service_origin", "lyrics_origin", "explorer_origin", "rpc" {"amoy", "polygon"}, "wexa_token";
// and "auth_required", true for a service whose sign-in check asks for a pairing. A member it does
// not know, or of the wrong type, is an error.
std::expected<void, std::string> apply_test_config(Endpoints& endpoints, const Json& members);

}  // namespace vz::app
