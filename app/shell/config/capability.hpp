// shell/config/capability.hpp - which shell operations the pages of a window may call.
//
// The shell's own operations have keys "plugin:<area>|<operation>" ("plugin:window|title"). A
// capability grants them to the pages of windows whose label matches one of its window patterns;
// the permission data maps each operation key to its grants. A call is allowed when one grant of
// its key matches the calling window (or web view) and the page's context; every other call to a
// shell operation is refused. A key without the "plugin:" prefix is an application command: the
// program defines no permissions for its own commands, so those calls need no grant.
//
// The only capability is the window "main"'s: the core default sets, for the application's own
// pages only (no remote origin is granted anything), with the event operations granted twice; no
// operation of the autostart, deep-link, dialog, opener, process and updater plugins.
//
// Lives on: any thread (immutable after construction).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::app::shell_config {

// Where the calling page comes from: the application's own embedded assets, or anywhere else.
enum class PageContext : std::uint8_t { Local, Remote };

// A grant carries no scope: no operation of this program is scoped.
struct Grant {
  PageContext context = PageContext::Local;
  std::vector<std::string> windows;   // window label patterns; "main" matches only "main"
  std::vector<std::string> webviews;  // web-view label patterns

  friend bool operator==(const Grant&, const Grant&) = default;
};

struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  PageContext context = PageContext::Local;
};

// A capability as written: the windows it applies to and the permission sets it grants by name.
struct CapabilitySpec {
  std::string identifier;
  PageContext context = PageContext::Local;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;  // "core:default", "core:event:default"
};

class Permissions {
 public:
  // Expands each capability's permission sets into grants, one per set that names an operation.
  explicit Permissions(std::span<const CapabilitySpec> capabilities);

  [[nodiscard]] bool allows(std::string_view key, const Caller& caller) const;
  // The grants of one operation key; empty when none.
  [[nodiscard]] std::span<const Grant> grants(std::string_view key) const;
  // Every granted operation key, in byte order.
  [[nodiscard]] std::vector<std::string> operations() const;

 private:
  std::map<std::string, std::vector<Grant>, std::less<>> grants_;
};

// The window "main"'s capability.
[[nodiscard]] CapabilitySpec main_window_capability();
// The permission data of this program: the window "main"'s capability.
[[nodiscard]] Permissions main_window_permissions();

}  // namespace qv::app::shell_config
