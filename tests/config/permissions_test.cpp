/*
 * Checks the permission authority that make_permission_authority builds and how check_call routes
 * calls. Names starting with cmd_ are routed to Dispatch for any window or origin, even unknown
 * ones. Shell operations pass only when granted, only from window "main" and only at the exact app
 * origin. Every refusal carries the same ACL text. The second test pins the module catalogue and
 * the four granted operations.
 */
#include <gtest/gtest.h>

#include "config/permissions.hpp"
#include "shell/bridge.hpp"
#include "shell/origin.hpp"

namespace vz::config {
namespace {

struct CallCase {
  const char* name;
  const char* window;
  const char* origin;
  // Empty route means check_call must refuse with the ACL message.
  std::optional<CallRoute> route;  // none: refused
};

TEST(Permissions, CommandsPassGrantedOperationsRunTheRestIsRefused) {
  const PermissionAuthority authority = make_permission_authority();
  const std::string app(shell::kAppOrigin);
  const CallCase cases[] = {
      {"cmd_get_state", "main", app.c_str(), CallRoute::Dispatch},
      {"cmd_get_state", "mini", app.c_str(), CallRoute::Dispatch},
      {"cmd_no_such_command", "main", app.c_str(), CallRoute::Dispatch},  // the dispatcher names it
      {"shell:event|listen", "main", app.c_str(), CallRoute::ShellOperation},
      {"shell:event|unlisten", "main", app.c_str(), CallRoute::ShellOperation},
      {"shell:window|start_dragging", "main", app.c_str(), CallRoute::ShellOperation},
      {"shell:window|toggle_maximize", "main", app.c_str(), CallRoute::ShellOperation},
      {"shell:window|set_title", "main", app.c_str(), std::nullopt},
      {"shell:window|maximize", "main", app.c_str(), std::nullopt},
      {"cmd_get_state", "main", "https://daskora.com", CallRoute::Dispatch},  // the shell checks origins of commands
      {"shell:event|emit", "main", app.c_str(), std::nullopt},
      {"shell:dialog|open", "main", app.c_str(), std::nullopt},
      {"shell:no_such|thing", "main", app.c_str(), std::nullopt},
      {"shell:event|listen", "mini", app.c_str(), std::nullopt},
      {"shell:window|start_dragging", "mini", app.c_str(), std::nullopt},
      {"shell:event|listen", "other", app.c_str(), std::nullopt},
      {"shell:event|listen", "main", "https://daskora.com", std::nullopt},
      {"shell:event|listen", "main", "vevozodid://localhost.evil", std::nullopt},
      {"shell:event|listen", "main", "", std::nullopt},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " from " + c.window + " at " + c.origin);
    // The window label is passed twice, as the second and third fields of the request.
    auto r = check_call(authority, {c.name, c.window, c.window, c.origin});
    if (c.route) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, *c.route);
    } else {
      ASSERT_FALSE(r);
      // The refusal text is the same for every case, whether the operation is unknown, ungranted,
      // from the wrong window or from the wrong origin.
      EXPECT_EQ(r.error(), std::string("Command ") + c.name + " not allowed by ACL");
    }
  }
}

TEST(Permissions, CatalogueOfTheShellAndExactlyFourGrants) {
  const PermissionAuthority a = make_permission_authority();
  std::vector<std::string> modules;
  // Catalogue keys come out in sorted order, which the expected list follows.
  for (const auto& [name, m] : a.catalogue) modules.push_back(name);
  EXPECT_EQ(modules, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu",
                                               "core:path", "core:resources", "core:tray", "core:webview",
                                               "core:window", "dialog", "fs", "notification", "os", "store",
                                               "window-state"}));
  const PermissionManifest& core = a.catalogue.at("core");
  EXPECT_TRUE(core.permissions.empty());
  // "core" declares no permissions of its own; its default set names nine, starting with
  // core:app:default.
  EXPECT_EQ(core.default_set.permissions.size(), 9u);
  EXPECT_EQ(core.default_set.permissions.front(), "core:app:default");

  std::vector<std::string> allowed;
  // Every granted operation has exactly one grant, limited to window "main" with no webview
  // restriction.
  for (const auto& [op, grants] : a.grants.allowed) {
    allowed.push_back(op);
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webviews.empty());
  }
  EXPECT_EQ(allowed, (std::vector<std::string>{std::string(shell::kOpListen), std::string(shell::kOpUnlisten),
                                               std::string(shell::kOpStartDragging),
                                               std::string(shell::kOpToggleMaximize)}));
  // No denials, scopes or application manifest exist, so the four grants are the whole policy.
  EXPECT_TRUE(a.grants.denied.empty());
  EXPECT_TRUE(a.grants.operation_scopes.empty());
  EXPECT_TRUE(a.grants.module_scopes.empty());
  EXPECT_FALSE(a.grants.has_app_manifest);
}

}  // namespace
}  // namespace vz::config
