// qv/shell/detail/shell_base.hpp - the ShellHost implementation both shells derive from.
//
// It forwards every call to the shell's core, which owns the bridge, the run events, the state
// copy and the frontend (GTK or headless) that the derived class hands over.
//
// Lives on: see qv/shell/shell_host.hpp.
#pragma once

#include <memory>

#include "qv/shell/shell_host.hpp"

namespace qv::shell {
// Forward declarations are enough here because this header only names the two classes in pointers
// and references. Code that constructs or destroys a unique_ptr to either one needs the full
// definition.
class Frontend;
class ShellCore;
}  // namespace qv::shell

namespace qv::shell::detail {

// Final shells such as GtkShell and HeadlessShell add a constructor, a destructor and their own
// extras; the ShellHost overrides are declared once here.
class ShellBase : public ShellHost {
 public:
  // Defined out of line because destroying `core_` needs the complete ShellCore; defaulting it in
  // this header would not compile in files that see only the forward declaration.
  ~ShellBase() override;
  // Deleting the copy operations also suppresses the implicit moves, so a shell keeps its address
  // for its whole life.
  ShellBase(const ShellBase&) = delete;
  ShellBase& operator=(const ShellBase&) = delete;

  [[nodiscard]] std::expected<int, Error> run(SetupStep setup) override;
  void set_run_event_handler(RunEventHandler handler) override;
  void request_exit(std::optional<int> code) override;
  // Ends `run` with kRestartExitCode; the new program starts only when the caller then reaches
  // `exec_program`.
  void request_restart() override;
  [[nodiscard]] bool on_main_thread() const override;

  void set_command_dispatcher(CommandDispatcher dispatcher) override;
  [[nodiscard]] std::expected<void, Error> emit(std::string_view name, std::string_view payload_json) override;
  [[nodiscard]] ListenerId listen(std::string name, EventListener listener) override;
  void unlisten(ListenerId id) override;
  [[nodiscard]] std::shared_ptr<PageChannel> open_page_channel(std::string window_label, PageSink sink) override;

  [[nodiscard]] std::expected<void, Error> show_window(std::string_view label) override;
  [[nodiscard]] std::expected<void, Error> hide_window(std::string_view label) override;
  [[nodiscard]] std::expected<void, Error> unminimize_window(std::string_view label) override;
  [[nodiscard]] std::expected<void, Error> focus_window(std::string_view label) override;
  [[nodiscard]] std::expected<void, Error> set_window_title(std::string_view label, std::string title) override;
  [[nodiscard]] std::optional<WindowState> window_state(std::string_view label) const override;

  [[nodiscard]] std::expected<void, Error> create_tray(TraySpec tray) override;
  [[nodiscard]] std::expected<void, Error> set_tray_menu(std::string_view tray_id, std::vector<MenuItem> items) override;
  [[nodiscard]] std::expected<void, Error> set_tray_tooltip(std::string_view tray_id, std::string tooltip) override;
  [[nodiscard]] std::optional<TrayState> tray_state(std::string_view tray_id) const override;

  [[nodiscard]] AppMenu default_app_menu() const override;
  [[nodiscard]] std::expected<void, Error> set_app_menu(AppMenu menu, MenuHandler on_item) override;

  void set_second_instance_handler(SecondInstanceHandler handler) override;
  [[nodiscard]] std::vector<std::string> launch_urls() const override;

  [[nodiscard]] std::expected<void, Error> open_url(std::string_view url) override;
  [[nodiscard]] std::expected<void, Error> open_path(const std::filesystem::path& path) override;
  void show_file_dialog(FileDialogOptions options, FileDialogDone done) override;
  void show_message_dialog(MessageDialogOptions options, MessageDialogDone done) override;

  [[nodiscard]] const ShellConfig& config() const override;

 protected:
  // Takes ownership of `frontend`. A derived class that still needs it, as HeadlessShell does,
  // must keep a raw pointer taken before the handover.
  ShellBase(ShellConfig config, std::unique_ptr<Frontend> frontend);
  [[nodiscard]] ShellCore& core() { return *core_; }
  // unique_ptr does not pass constness on to its target, so this overload keeps const methods to a
  // const core.
  [[nodiscard]] const ShellCore& core() const { return *core_; }

 private:
  // Destroyed after the derived class's members, and `core()` dereferences it without a null
  // check.
  std::unique_ptr<ShellCore> core_;
};

}  // namespace qv::shell::detail
