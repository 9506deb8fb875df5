// qv/shell/headless_frontend.hpp - the frontend without a display.
//
// Its loop is the main queue's own waiting loop; windows, tray and menu exist only in the core's
// state copy. What the opener was asked to open is recorded, and each dialog takes the next answer
// queued for it (a file dialog without one takes the test file's answer of
// kTestFileDialogVariable, else it is cancelled; a message dialog without one is declined).
//
// Lives on: the main thread; the recorded list and the answer queues are behind a mutex so that
// tests may read and fill them from their own thread.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frontend.hpp"
#include "qv/shell/headless_shell.hpp"

namespace qv::shell {

class HeadlessFrontend final : public Frontend {
 public:
  [[nodiscard]] std::expected<void, Error> start(FrontendHost& host) override;
  void run_loop() override;
  void quit_loop() override;
  void stop() override {}

  [[nodiscard]] std::expected<void, Error> create_window(const WindowSpec&) override { return {}; }
  void show_window(const std::string&) override {}
  void hide_window(const std::string&) override {}
  void unminimize_window(const std::string&) override {}
  void minimize_window(const std::string&) override {}
  void focus_window(const std::string&) override {}
  void set_window_title(const std::string&, const std::string&) override {}

  [[nodiscard]] std::expected<void, Error> create_tray(const TraySpec& tray) override;
  void update_tray(const TrayState&) override {}
  [[nodiscard]] bool tray_shown() const override;
  void set_tray_desktop(TrayDesktop desktop);
  [[nodiscard]] std::expected<void, Error> install_app_menu(const AppMenu&) override { return {}; }

  [[nodiscard]] std::expected<void, Error> open_url(const std::string& url) override;
  [[nodiscard]] std::expected<void, Error> open_path(const std::filesystem::path& path) override;

  void show_file_dialog(FileDialogOptions options, FileDialogDone done) override;
  void show_message_dialog(MessageDialogOptions options, MessageDialogDone done) override;

  void queue_file_answer(std::optional<std::filesystem::path> answer);
  void queue_message_answer(bool accepted);
  [[nodiscard]] std::vector<std::string> opened() const;
  [[nodiscard]] std::vector<std::string> dialog_titles() const;

 private:
  FrontendHost* host_ = nullptr;
  mutable std::mutex mutex_;  // guards the fields below
  std::vector<std::string> opened_;
  std::vector<std::string> dialog_titles_;
  std::deque<std::optional<std::filesystem::path>> file_answers_;
  std::deque<bool> message_answers_;
  TrayDesktop tray_desktop_ = TrayDesktop::Shown;
  bool has_tray_ = false;
};

}  // namespace qv::shell
