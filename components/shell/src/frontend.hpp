// qv/shell/frontend.hpp - what differs between the GTK shell and the headless shell.
//
// The shell's core (ShellCore) holds everything both shells share: the bridge, the run events,
// the state copy, single instance, deep links. A frontend carries out the desktop part: its main
// loop, the real windows, tray, menu, opener and dialogs. It reports what the user does through
// the FrontendHost that the core hands to `start`.
//
// Lives on: the main thread; every method is called there, after `start` and before `stop`.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "qv/shell/dialogs.hpp"
#include "qv/shell/error.hpp"
#include "qv/shell/menu.hpp"
#include "qv/shell/page_channel.hpp"
#include "qv/shell/shell_config.hpp"
#include "qv/shell/tray.hpp"
#include "qv/shell/window_state.hpp"

namespace qv::shell {

class MainQueue;

// The core's side, called by a frontend on the main thread.
class FrontendHost {
 public:
  virtual void window_close_requested(const std::string& label) = 0;
  virtual void window_resized(const std::string& label, int width, int height) = 0;
  virtual void window_flags_changed(const std::string& label, bool minimized, bool focused) = 0;
  virtual void tray_item_chosen(const std::string& tray_id, const std::string& item_id) = 0;
  virtual void tray_icon_clicked(const std::string& tray_id, const TrayClick& click) = 0;
  virtual void app_menu_item_chosen(const std::string& item_id) = 0;
  virtual void predefined_quit_chosen() = 0;
  [[nodiscard]] virtual std::shared_ptr<PageChannel> open_page_channel(std::string window_label, PageSink sink) = 0;
  [[nodiscard]] virtual std::shared_ptr<MainQueue> main_queue() = 0;
  [[nodiscard]] virtual const ShellConfig& config() const = 0;

 protected:
  ~FrontendHost() = default;
};

class Frontend {
 public:
  virtual ~Frontend() = default;

  // Connects to the desktop. Code::DisplayUnavailable.
  [[nodiscard]] virtual std::expected<void, Error> start(FrontendHost& host) = 0;
  // Runs the desktop's loop until `quit_loop`, draining the main queue as tasks arrive.
  virtual void run_loop() = 0;
  virtual void quit_loop() = 0;
  // Releases windows, tray and the desktop connection; the loop has ended.
  virtual void stop() = 0;

  [[nodiscard]] virtual std::expected<void, Error> create_window(const WindowSpec& layout) = 0;
  virtual void show_window(const std::string& label) = 0;
  virtual void hide_window(const std::string& label) = 0;
  virtual void unminimize_window(const std::string& label) = 0;
  virtual void minimize_window(const std::string& label) = 0;
  virtual void focus_window(const std::string& label) = 0;
  virtual void set_window_title(const std::string& label, const std::string& title) = 0;

  // Creates or replaces the tray icon `tray.id`. Code::TrayUnavailable.
  [[nodiscard]] virtual std::expected<void, Error> create_tray(const TraySpec& tray) = 0;
  virtual void update_tray(const TrayState& state) = 0;
  // True while a desktop panel shows a tray icon of ours, so a hidden window can be brought back.
  [[nodiscard]] virtual bool tray_shown() const = 0;

  [[nodiscard]] virtual std::expected<void, Error> install_app_menu(const AppMenu& menu) = 0;

  // Code::OpenFailed.
  [[nodiscard]] virtual std::expected<void, Error> open_url(const std::string& url) = 0;
  [[nodiscard]] virtual std::expected<void, Error> open_path(const std::filesystem::path& path) = 0;

  virtual void show_file_dialog(FileDialogOptions options, FileDialogDone done) = 0;
  virtual void show_message_dialog(MessageDialogOptions options, MessageDialogDone done) = 0;
};

}  // namespace qv::shell
