// qv/shell/shell_base.cpp - ShellHost calls forwarded to the core.
#include "qv/shell/detail/shell_base.hpp"

#include "qv/shell/restart.hpp"
#include "shell_core.hpp"

namespace qv::shell::detail {

// Passes the whole shell interface through to a single ShellCore, which is built from the
// configuration and the frontend and lives as long as this object. Results and errors come back
// unchanged, so the rules on threads and running state are the core's own. Text parameters taken
// by value are moved onward, while string views go through as they are, and the core copies those
// it must keep for a later task. Two calls do more than forward: a restart is an exit with a
// reserved code, and the default menu is built here from the product name.
ShellBase::ShellBase(ShellConfig config, std::unique_ptr<Frontend> frontend)
    : core_(std::make_unique<ShellCore>(std::move(config), std::move(frontend))) {}

// Defaulted in this file, where shell_core.hpp makes ShellCore a complete type, as deleting it
// through a unique_ptr requires.
ShellBase::~ShellBase() = default;

// Blocks until the frontend's loop ends, and succeeds at most once per object, from the main
// thread only.
std::expected<int, Error> ShellBase::run(SetupStep setup) { return core_->run(std::move(setup)); }
// The handler is stored directly, with no lock or posting, so set it on the main thread.
void ShellBase::set_run_event_handler(RunEventHandler handler) { core_->set_run_event_handler(std::move(handler)); }
void ShellBase::request_exit(std::optional<int> code) { core_->request_exit(code); }
// Takes the ordinary exit path, so the run event handler sees this code and can prevent the
// restart.
void ShellBase::request_restart() { core_->request_exit(kRestartExitCode); }
bool ShellBase::on_main_thread() const { return core_->on_main_thread(); }

void ShellBase::set_command_dispatcher(CommandDispatcher dispatcher) {
  core_->set_command_dispatcher(std::move(dispatcher));
}
std::expected<void, Error> ShellBase::emit(std::string_view name, std::string_view payload_json) {
  return core_->emit(name, payload_json);
}
ListenerId ShellBase::listen(std::string name, EventListener listener) {
  return core_->listen(std::move(name), std::move(listener));
}
void ShellBase::unlisten(ListenerId id) { core_->unlisten(id); }
std::shared_ptr<PageChannel> ShellBase::open_page_channel(std::string window_label, PageSink sink) {
  return core_->open_page_channel(std::move(window_label), std::move(sink));
}

std::expected<void, Error> ShellBase::show_window(std::string_view label) { return core_->show_window(label); }
std::expected<void, Error> ShellBase::hide_window(std::string_view label) { return core_->hide_window(label); }
std::expected<void, Error> ShellBase::unminimize_window(std::string_view label) {
  return core_->unminimize_window(label);
}
std::expected<void, Error> ShellBase::focus_window(std::string_view label) { return core_->focus_window(label); }
std::expected<void, Error> ShellBase::set_window_title(std::string_view label, std::string title) {
  return core_->set_window_title(label, std::move(title));
}
// Answers from the core's state copy and does not ask the frontend.
std::optional<WindowState> ShellBase::window_state(std::string_view label) const { return core_->window_state(label); }

std::expected<void, Error> ShellBase::create_tray(TraySpec tray) { return core_->create_tray(std::move(tray)); }
std::expected<void, Error> ShellBase::set_tray_menu(std::string_view tray_id, std::vector<MenuItem> items) {
  return core_->set_tray_menu(tray_id, std::move(items));
}
std::expected<void, Error> ShellBase::set_tray_tooltip(std::string_view tray_id, std::string tooltip) {
  return core_->set_tray_tooltip(tray_id, std::move(tooltip));
}
std::optional<TrayState> ShellBase::tray_state(std::string_view tray_id) const { return core_->tray_state(tray_id); }

// The shell:: qualifier selects the free function; unqualified, the name would find this member.
// The menu is only built here, and set_app_menu installs it.
AppMenu ShellBase::default_app_menu() const { return shell::default_app_menu(core_->config().identity.product_name); }
std::expected<void, Error> ShellBase::set_app_menu(AppMenu menu, MenuHandler on_item) {
  return core_->set_app_menu(std::move(menu), std::move(on_item));
}

void ShellBase::set_second_instance_handler(SecondInstanceHandler handler) {
  core_->set_second_instance_handler(std::move(handler));
}
std::vector<std::string> ShellBase::launch_urls() const { return core_->launch_urls(); }

std::expected<void, Error> ShellBase::open_url(std::string_view url) { return core_->open_url(url); }
std::expected<void, Error> ShellBase::open_path(const std::filesystem::path& path) { return core_->open_path(path); }
void ShellBase::show_file_dialog(FileDialogOptions options, FileDialogDone done) {
  core_->show_file_dialog(std::move(options), std::move(done));
}
void ShellBase::show_message_dialog(MessageDialogOptions options, MessageDialogDone done) {
  core_->show_message_dialog(std::move(options), std::move(done));
}

const ShellConfig& ShellBase::config() const { return core_->config(); }

}  // namespace qv::shell::detail
