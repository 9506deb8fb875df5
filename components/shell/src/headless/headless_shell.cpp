// qv/shell/headless_shell.cpp - user actions on the headless model.
#include "qv/shell/headless_shell.hpp"

#include "headless/headless_frontend.hpp"
#include "shell_core.hpp"

namespace qv::shell {

// Plays the user's part on a shell without a display. Window, tray and menu actions are handed to
// the core through `on_main`, as a real frontend would report them, while dialog answers and
// recorded results go directly to the frontend, whose mutex guards them. Delegating to the second
// constructor lets one frontend pointer be both owned by the base and kept here.
HeadlessShell::HeadlessShell(ShellConfig config) : HeadlessShell(std::move(config), new HeadlessFrontend) {}

// The base takes ownership; `frontend_` only borrows and stays valid as long as the base keeps the
// frontend.
HeadlessShell::HeadlessShell(ShellConfig config, HeadlessFrontend* frontend)
    : ShellBase(std::move(config), std::unique_ptr<Frontend>(frontend)), frontend_(frontend) {}

HeadlessShell::~HeadlessShell() = default;

void HeadlessShell::press_close(std::string_view label) {
  // The label is copied into the closure, which therefore does not depend on the caller's string.
  core().on_main([this, label = std::string(label)] { core().window_close_requested(label); });
}

void HeadlessShell::minimize(std::string_view label) {
  // The flags are minimised and focused, so minimising also reports the loss of focus.
  core().on_main([this, label = std::string(label)] { core().window_flags_changed(label, true, false); });
}

void HeadlessShell::set_tray_desktop(TrayDesktop desktop) { frontend_->set_tray_desktop(desktop); }

void HeadlessShell::click_tray_item(std::string_view tray_id, std::string_view item_id) {
  core().on_main([this, tray = std::string(tray_id), item = std::string(item_id)] { core().tray_item_chosen(tray, item); });
}

void HeadlessShell::click_tray_icon(std::string_view tray_id, TrayClick click) {
  core().on_main([this, tray = std::string(tray_id), click] { core().tray_icon_clicked(tray, click); });
}

void HeadlessShell::choose_app_menu_item(std::string_view item_id) {
  core().on_main([this, item = std::string(item_id)] { core().app_menu_item_chosen(item); });
}

void HeadlessShell::choose_predefined_quit() {
  core().on_main([this] { core().predefined_quit_chosen(); });
}

// Queue the answer before the dialog opens, because the dialog takes it at once.
void HeadlessShell::answer_next_file_dialog(std::optional<std::filesystem::path> answer) {
  frontend_->queue_file_answer(std::move(answer));
}

void HeadlessShell::answer_next_message_dialog(bool accepted) { frontend_->queue_message_answer(accepted); }

std::vector<std::string> HeadlessShell::opened() const { return frontend_->opened(); }

std::vector<std::string> HeadlessShell::dialog_titles() const { return frontend_->dialog_titles(); }

AppMenu HeadlessShell::app_menu() const { return core().installed_app_menu(); }

}  // namespace qv::shell
