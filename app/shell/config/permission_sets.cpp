// shell/config/permission_sets.cpp - which operations each default set of the core areas holds.
#include "shell/config/permission_sets.hpp"

#include <array>

namespace qv::app::shell_config {
namespace {

struct AreaDefaults {
  std::string_view set;
  std::string_view area;
  std::vector<std::string_view> operations;
};

const std::array<AreaDefaults, 9>& core_defaults() {
  static const std::array<AreaDefaults, 9> kDefaults{{
      {"core:app:default", "app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "shell_version", "version"}},
      {"core:event:default", "event", {"emit", "emit_to", "listen", "unlisten"}},
      {"core:image:default", "image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"core:menu:default", "menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"}},
      {"core:path:default", "path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"core:resources:default", "resources", {"close"}},
      {"core:tray:default", "tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"core:webview:default", "webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"core:window:default", "window",
       {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
        "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
        "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
  }};
  return kDefaults;
}

void append_area(const AreaDefaults& defaults, std::vector<std::string>& out) {
  for (const std::string_view operation : defaults.operations) {
    out.push_back("plugin:" + std::string(defaults.area) + "|" + std::string(operation));
  }
}

}  // namespace

std::vector<std::string> expand_permission_set(std::string_view set) {
  std::vector<std::string> operations;
  for (const AreaDefaults& defaults : core_defaults()) {
    if (set == "core:default" || set == defaults.set) {
      append_area(defaults, operations);
    }
  }
  return operations;
}

}  // namespace qv::app::shell_config
