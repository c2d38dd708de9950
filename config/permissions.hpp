#pragma once
// Which calls a page may make through the shell. The program's own commands ("cmd_…") need no
// grant; the shell's own operations carry the reserved prefix "shell:" ("shell:event|listen") and
// run only where a grant allows them to the calling window and page origin.
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vz::config {

// One named permission of a module: the operations it allows or denies (command names of the
// module, without the prefix).
struct Permission {
  std::string identifier;  // "core:event:allow-listen"
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  friend bool operator==(const Permission&, const Permission&) = default;
};

struct PermissionSet {
  std::string identifier;                // "core:event:default"
  std::vector<std::string> permissions;  // identifiers of permissions or of other sets
  friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

// The permissions of one module or service of the shell.
struct PermissionManifest {
  std::string operation_prefix;  // "shell:event|"; empty for the core as a whole
  std::vector<Permission> permissions;
  PermissionSet default_set;
  friend bool operator==(const PermissionManifest&, const PermissionManifest&) = default;
};

// Module name ("core", "core:event", …, "dialog", "fs", …) to its manifest, in name order.
using PermissionCatalogue = std::map<std::string, PermissionManifest>;

// The pages a grant applies to; only the embedded front end's pages are ever granted anything.
enum class GrantOrigin { AppPages };

struct Grant {
  std::vector<std::string> windows;   // window labels
  std::vector<std::string> webviews;  // web view labels
  GrantOrigin origin = GrantOrigin::AppPages;
  friend bool operator==(const Grant&, const Grant&) = default;
};

using GrantMap = std::map<std::string, std::vector<Grant>>;  // full operation name to its grants

struct GrantSet {
  GrantMap allowed;
  GrantMap denied;
  std::map<std::string, std::vector<std::string>> operation_scopes;
  std::map<std::string, std::vector<std::string>> module_scopes;
  bool has_app_manifest = false;
  friend bool operator==(const GrantSet&, const GrantSet&) = default;
};

struct PermissionAuthority {
  PermissionCatalogue catalogue;
  GrantSet grants;
  friend bool operator==(const PermissionAuthority&, const PermissionAuthority&) = default;
};

// The shell's catalogue: the core, its nine modules and the six registered services.
PermissionCatalogue shell_permission_catalogue();

// The grants of this program, resolved through the catalogue: the main window's pages may
// subscribe to and unsubscribe from events, start a window drag and toggle maximise from a drag
// region (shell::kOpListen, kOpUnlisten, kOpStartDragging, kOpToggleMaximize). Nothing else, and
// nothing for any other window.
GrantSet program_grants(const PermissionCatalogue& catalogue);

PermissionAuthority make_permission_authority();

struct PageCall {
  std::string_view name;     // as the page sent it
  std::string_view window;   // label of the calling window
  std::string_view webview;  // label of the calling web view
  std::string_view origin;   // origin of the calling page, e.g. "vevozodid://localhost"
};

enum class CallRoute {
  Dispatch,        // one of the program's commands: hand it to the command dispatcher
  ShellOperation,  // a granted shell operation: run it
};

// The shell's check of one page call; a refused call is "Command {name} not allowed by ACL".
std::expected<CallRoute, std::string> check_call(const PermissionAuthority& authority, const PageCall& call);

}  // namespace vz::config
