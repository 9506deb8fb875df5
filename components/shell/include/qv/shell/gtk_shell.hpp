// qv/shell/gtk_shell.hpp - the shell over GTK 3 and WebKitGTK 4.1.
//
// The window "main" is a GTK window whose web view shows the pages of the application's own origin
// ("qv-app://localhost/...", served from the configured asset provider with the configured
// content-security policy). The page reaches the back end through `window.qvShell` (invoke,
// listen, emit), injected into the top frame of the own origin only. The tray icon is a
// StatusNotifierItem on the session bus (a left click is reported); the application menu's items
// act through keyboard shortcuts of the window; the opener uses the desktop's default handlers.
// `run` fails with Code::DisplayUnavailable when GTK cannot reach a display: use HeadlessShell.
//
// Lives on: construct it and call `run` on the process's main thread, the only thread that ever
// calls GTK; other threads reach GTK only through the shell, which posts their work to the main
// loop (see qv/shell/shell_host.hpp).
#pragma once

#include "qv/shell/detail/shell_base.hpp"

namespace qv::shell {

class GtkShell final : public detail::ShellBase {
 public:
  explicit GtkShell(ShellConfig config);
  ~GtkShell() override;
};

}  // namespace qv::shell
