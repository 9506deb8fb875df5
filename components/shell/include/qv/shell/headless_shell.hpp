// qv/shell/headless_shell.hpp - the shell without a display.
//
// Everything of ShellHost works on a model: the window "main" and the tray icon are state that
// `window_state` and `tray_state` read, commands and events flow through page channels (the test
// bridge), single instance and deep links work as in the GTK shell. The methods below do what a
// user would do at the desktop, for tests; each is carried out on the main thread like the real
// input would be. The agent uses this shell when no display is present.
//
// Lives on: see qv/shell/shell_host.hpp; the user actions and the readers may be called from any
// thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/shell/detail/shell_base.hpp"

namespace qv::shell {

class HeadlessFrontend;

// For tests of the whole agent: a file dialog that has no queued answer reads the file named by
// this variable, and its first line is the dialog's answer (no file or an empty line: cancelled).
// Release packaging never sets it.
inline constexpr std::string_view kTestFileDialogVariable = "QV_TEST_FILE_DIALOG_FILE";

// What the simulated desktop does with tray icons: a panel shows them (the default), no panel
// hosts them (closing the window then minimises it), or no session bus (creating one fails).
enum class TrayDesktop { Shown, NoHost, NoSessionBus };

class HeadlessShell final : public detail::ShellBase {
 public:
  explicit HeadlessShell(ShellConfig config);
  ~HeadlessShell() override;

  // The close button of the window's frame.
  void press_close(std::string_view label);
  // The desktop minimises the window.
  void minimize(std::string_view label);
  // Takes effect for trays created and windows closed afterwards.
  void set_tray_desktop(TrayDesktop desktop);
  void click_tray_item(std::string_view tray_id, std::string_view item_id);
  void click_tray_icon(std::string_view tray_id, TrayClick click);
  void choose_app_menu_item(std::string_view item_id);
  // The predefined quit item of the application menu (Ctrl+Q).
  void choose_predefined_quit();

  // The answer of the next file dialog (nothing: cancelled) and of the next message dialog.
  void answer_next_file_dialog(std::optional<std::filesystem::path> answer);
  void answer_next_message_dialog(bool accepted);

  // Every URL and path handed to the opener, in order.
  [[nodiscard]] std::vector<std::string> opened() const;
  // The titles of the dialogs shown, in order.
  [[nodiscard]] std::vector<std::string> dialog_titles() const;
  // The application menu as last installed.
  [[nodiscard]] AppMenu app_menu() const;

 private:
  // Takes ownership of `frontend` (handed on to the core).
  HeadlessShell(ShellConfig config, HeadlessFrontend* frontend);

  HeadlessFrontend* frontend_;  // owned by the core
};

}  // namespace qv::shell
