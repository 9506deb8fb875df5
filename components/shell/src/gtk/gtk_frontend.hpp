// qv/shell/gtk_frontend.hpp - the frontend over GTK 3, WebKitGTK and the session bus.
//
// `start` connects to the display (gtk_init_check), creates the web context with the
// application's URI scheme and hooks the main queue into GLib's loop (an idle source drains it).
// Windows are MainWindows; the tray icon is a StatusNotifierItem; the application menu becomes
// keyboard shortcuts of the main window; URLs and folders open through GIO's default handlers.
//
// Lives on: the GTK main thread.
#pragma once

#include <memory>

#include "frontend.hpp"

namespace qv::shell {

class GtkFrontend final : public Frontend {
 public:
  GtkFrontend();
  ~GtkFrontend() override;

  [[nodiscard]] std::expected<void, Error> start(FrontendHost& host) override;
  void run_loop() override;
  void quit_loop() override;
  void stop() override;

  [[nodiscard]] std::expected<void, Error> create_window(const WindowSpec& layout) override;
  void show_window(const std::string& label) override;
  void hide_window(const std::string& label) override;
  void unminimize_window(const std::string& label) override;
  void minimize_window(const std::string& label) override;
  void focus_window(const std::string& label) override;
  void set_window_title(const std::string& label, const std::string& title) override;

  [[nodiscard]] std::expected<void, Error> create_tray(const TraySpec& tray) override;
  void update_tray(const TrayState& state) override;
  [[nodiscard]] bool tray_shown() const override;
  [[nodiscard]] std::expected<void, Error> install_app_menu(const AppMenu& menu) override;

  [[nodiscard]] std::expected<void, Error> open_url(const std::string& url) override;
  [[nodiscard]] std::expected<void, Error> open_path(const std::filesystem::path& path) override;

  void show_file_dialog(FileDialogOptions options, FileDialogDone done) override;
  void show_message_dialog(MessageDialogOptions options, MessageDialogDone done) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::shell
