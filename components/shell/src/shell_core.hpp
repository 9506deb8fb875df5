// qv/shell/shell_core.hpp - what both shells share: run events, bridge, state copy, instance.
//
// The core carries out every ShellHost call. Calls that change the desktop run on the main thread
// (at once when made there, posted otherwise) and end in the frontend; the core keeps the state
// copy in step and calls the application's handlers. See qv/shell/shell_host.hpp for the rules.
//
// Lives on: the main thread (the thread that constructed it); the members marked below are
// touched on the main thread only, the rest are safe from any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge.hpp"
#include "desktop_model.hpp"
#include "frontend.hpp"
#include "linux/single_instance.hpp"
#include "main_queue.hpp"
#include "qv/shell/shell_host.hpp"

namespace qv::shell {

class ShellCore final : public FrontendHost {
 public:
  ShellCore(ShellConfig config, std::unique_ptr<Frontend> frontend);
  ~ShellCore();
  ShellCore(const ShellCore&) = delete;
  ShellCore& operator=(const ShellCore&) = delete;

  [[nodiscard]] std::expected<int, Error> run(SetupStep setup);
  void set_run_event_handler(RunEventHandler handler) { run_handler_ = std::move(handler); }
  void request_exit(std::optional<int> code);
  [[nodiscard]] bool on_main_thread() const { return queue_->on_main_thread(); }

  void set_command_dispatcher(CommandDispatcher dispatcher) { bridge_->set_dispatcher(std::move(dispatcher)); }
  [[nodiscard]] std::expected<void, Error> emit(std::string_view name, std::string_view payload_json) {
    return bridge_->emit(name, payload_json);
  }
  [[nodiscard]] ListenerId listen(std::string name, EventListener listener) {
    return bridge_->listen(std::move(name), std::move(listener));
  }
  void unlisten(ListenerId id) { bridge_->unlisten(id); }

  [[nodiscard]] std::expected<void, Error> show_window(std::string_view label);
  [[nodiscard]] std::expected<void, Error> hide_window(std::string_view label);
  [[nodiscard]] std::expected<void, Error> unminimize_window(std::string_view label);
  [[nodiscard]] std::expected<void, Error> focus_window(std::string_view label);
  [[nodiscard]] std::expected<void, Error> set_window_title(std::string_view label, std::string title);
  [[nodiscard]] std::optional<WindowState> window_state(std::string_view label) const { return model_.window(label); }

  [[nodiscard]] std::expected<void, Error> create_tray(TraySpec tray);
  [[nodiscard]] std::expected<void, Error> set_tray_menu(std::string_view tray_id, std::vector<MenuItem> items);
  [[nodiscard]] std::expected<void, Error> set_tray_tooltip(std::string_view tray_id, std::string tooltip);
  [[nodiscard]] std::optional<TrayState> tray_state(std::string_view tray_id) const { return model_.tray(tray_id); }

  [[nodiscard]] std::expected<void, Error> set_app_menu(AppMenu menu, MenuHandler on_item);
  [[nodiscard]] AppMenu installed_app_menu() const;

  void set_second_instance_handler(SecondInstanceHandler handler) { second_handler_ = std::move(handler); }
  [[nodiscard]] std::vector<std::string> launch_urls() const;

  [[nodiscard]] std::expected<void, Error> open_url(std::string_view url);
  [[nodiscard]] std::expected<void, Error> open_path(const std::filesystem::path& path);
  void show_file_dialog(FileDialogOptions options, FileDialogDone done);
  void show_message_dialog(MessageDialogOptions options, MessageDialogDone done);

  // Runs `task` on the main thread while the loop runs (at once when called there); false when
  // the loop has ended (or, on the main thread, has not started).
  bool on_main(MainQueue::Task task);

  // FrontendHost.
  void window_close_requested(const std::string& label) override;
  void window_resized(const std::string& label, int width, int height) override;
  void window_flags_changed(const std::string& label, bool minimized, bool focused) override;
  void tray_item_chosen(const std::string& tray_id, const std::string& item_id) override;
  void tray_icon_clicked(const std::string& tray_id, const TrayClick& click) override;
  void app_menu_item_chosen(const std::string& item_id) override;
  void predefined_quit_chosen() override;
  [[nodiscard]] std::shared_ptr<PageChannel> open_page_channel(std::string window_label, PageSink sink) override {
    return bridge_->open_page(std::move(window_label), std::move(sink));
  }
  [[nodiscard]] std::shared_ptr<MainQueue> main_queue() override { return queue_; }
  [[nodiscard]] const ShellConfig& config() const override { return config_; }

 private:
  struct TrayHandlers {
    MenuHandler on_menu_item;
    std::function<void(const TrayClick&)> on_icon_click;
  };

  [[nodiscard]] std::expected<void, Error> change_window(std::string_view label,
                                                         std::function<void(WindowState&)> change,
                                                         std::function<void(Frontend&, const std::string&)> apply);
  void deliver_run_event(RunEvent& event);
  void handle_exit_request(std::optional<int> code);
  void second_instance(Launch launch);
  void finish();

  const ShellConfig config_;
  const std::unique_ptr<Frontend> frontend_;
  const std::shared_ptr<MainQueue> queue_;
  const std::shared_ptr<Bridge> bridge_;
  DesktopModel model_;
  std::unique_ptr<SingleInstance> instance_;

  // Main thread only.
  RunEventHandler run_handler_;
  SecondInstanceHandler second_handler_;
  std::map<std::string, TrayHandlers, std::less<>> tray_handlers_;
  MenuHandler app_menu_handler_;
  bool ran_ = false;
  bool running_ = false;
  bool exiting_ = false;
  int exit_code_ = 0;

  mutable std::mutex menu_mutex_;  // guards the copy of the installed menu
  AppMenu app_menu_;
};

}  // namespace qv::shell
