/*
 * Checks the built-in endpoints and apply_test_config: every built-in host uses https, and a test
 * configuration replaces only the members it names. It strips a trailing "/" from the three
 * origins but keeps RPC URLs as given, and treats an empty object or a null "rpc" as naming
 * nothing. It refuses wrong types or unknown members with exact messages.
 */
#include "main/endpoints.hpp"

#include <gtest/gtest.h>

namespace vz::app {
namespace {

TEST(Endpoints, BuiltInHostsUseTls) {
  const Endpoints built = built_in_endpoints();
  for (const std::string* url : {&built.service, &built.lyrics, &built.explorer, &built.rpc_amoy, &built.rpc_polygon})
    EXPECT_TRUE(url->starts_with("https://")) << *url;
  EXPECT_FALSE(built.lyrics.ends_with('/'));
  // The token is checked by length only; the test configuration's token below has the same 42
  // characters.
  EXPECT_EQ(built.wexa_token.size(), 42u);
}

TEST(Endpoints, TestConfigurationReplacesEveryHostItNames) {
  Endpoints e = built_in_endpoints();
  const Endpoints built = e;
  ASSERT_TRUE(apply_test_config(e, Json::parse(R"({
    "service_origin": "http://127.0.0.1:1001", "lyrics_origin": "http://127.0.0.1:1002/",
    "explorer_origin": "http://127.0.0.1:1003",
    "rpc": {"amoy": "http://127.0.0.1:1004/", "polygon": "http://127.0.0.1:1005/"},
    "wexa_token": "0x0000000000000000000000000000000000000001"
  })")));
  EXPECT_EQ(e.service, "http://127.0.0.1:1001");
  EXPECT_EQ(e.lyrics, "http://127.0.0.1:1002");  // origins lose a trailing "/"
  EXPECT_EQ(e.explorer, "http://127.0.0.1:1003");
  EXPECT_EQ(e.rpc_amoy, "http://127.0.0.1:1004/");  // endpoints are URLs, kept as given
  EXPECT_EQ(e.rpc_polygon, "http://127.0.0.1:1005/");
  EXPECT_EQ(e.wexa_token, "0x0000000000000000000000000000000000000001");
  EXPECT_FALSE(e.auth_required);
  // A second apply on the already-configured endpoints names only auth_required, so it changes
  // that flag alone; it stayed false while no configuration named it.
  ASSERT_TRUE(apply_test_config(e, Json::parse(R"({"auth_required": true})")));
  EXPECT_TRUE(e.auth_required);

  Endpoints partial = built;
  // A null "rpc" is taken as absent rather than refused, so both RPC URLs keep their built-in
  // values.
  ASSERT_TRUE(apply_test_config(partial, Json::parse(R"({"lyrics_origin": "http://127.0.0.1:9", "rpc": null})")));
  EXPECT_EQ(partial.lyrics, "http://127.0.0.1:9");
  EXPECT_EQ(partial.service, built.service);
  EXPECT_EQ(partial.rpc_amoy, built.rpc_amoy);
  Endpoints untouched = built;
  ASSERT_TRUE(apply_test_config(untouched, Json::object()));
  EXPECT_EQ(untouched.explorer, built.explorer);
}

TEST(Endpoints, TestConfigurationRefusesWhatItCannotUse) {
  // Each input is paired with its exact error text; nested members are named by a dotted path such
  // as "rpc.amoy", and auth_required is known only at top level.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"service_origin": 5})", "test config: \"service_origin\" must be a string"},
      {R"({"rpc": "x"})", "test config: \"rpc\" must be an object"},
      {R"({"rpc": {"amoy": 1}})", "test config: \"rpc.amoy\" must be a string"},
      {R"({"rpc": {"mainnet": "x"}})", "test config: unknown member \"rpc.mainnet\""},
      {R"({"dialog": []})", "test config: unknown member \"dialog\""},
      {R"({"auth_required": "yes"})", "test config: \"auth_required\" must be true or false"},
      {R"({"rpc": {"auth_required": true}})", "test config: unknown member \"rpc.auth_required\""},
  };
  for (const auto& [text, error] : cases) {
    Endpoints e = built_in_endpoints();
    const Endpoints before = e;
    auto applied = apply_test_config(e, Json::parse(text));
    ASSERT_FALSE(applied) << text;
    EXPECT_EQ(applied.error(), error) << text;
    EXPECT_EQ(e.service, before.service) << "a refused configuration changes nothing";
  }
}

}  // namespace
}  // namespace vz::app
