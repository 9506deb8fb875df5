// qv/shell/headless_frontend.cpp - loop, opener record and scripted dialog answers (queued, or
// from the test file of kTestFileDialogVariable).
#include "headless/headless_frontend.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

#include "main_queue.hpp"

namespace qv::shell {
namespace {

// The first line of the file named by kTestFileDialogVariable, when it names a path.
std::optional<std::filesystem::path> scripted_file_answer() {
  const std::string variable(kTestFileDialogVariable);
  const char* file = std::getenv(variable.c_str());
  // An unset variable and an empty one both mean that there is no scripted answer.
  if (file == nullptr || *file == '\0') return std::nullopt;
  // The file is read anew for each dialog that needs it, so its content may change between
  // dialogs. A file that cannot be opened fails in `getline` and gives no answer.
  std::ifstream in(file);
  std::string line;
  if (!std::getline(in, line) || line.empty()) return std::nullopt;
  return std::filesystem::path(line);
}

}  // namespace

// Must run before `run_loop` and `quit_loop`, which use `host_` unchecked.
std::expected<void, Error> HeadlessFrontend::start(FrontendHost& host) {
  host_ = &host;
  return {};
}

void HeadlessFrontend::run_loop() { host_->main_queue()->run_until_stopped(); }

void HeadlessFrontend::quit_loop() { host_->main_queue()->stop(); }

// Only `NoSessionBus` fails here. In other desktop states creation succeeds, and `tray_shown`
// tells whether the icon is visible.
std::expected<void, Error> HeadlessFrontend::create_tray(const TraySpec& tray) {
  std::lock_guard lock(mutex_);
  if (tray_desktop_ == TrayDesktop::NoSessionBus) {
    return std::unexpected(Error{Code::TrayUnavailable, "sin bus de sesión: " + tray.id});
  }
  has_tray_ = true;
  return {};
}

bool HeadlessFrontend::tray_shown() const {
  std::lock_guard lock(mutex_);
  return has_tray_ && tray_desktop_ == TrayDesktop::Shown;
}

// Leaves `has_tray_` alone, so a tray created earlier counts as shown again once the state returns
// to `Shown`.
void HeadlessFrontend::set_tray_desktop(TrayDesktop desktop) {
  std::lock_guard lock(mutex_);
  tray_desktop_ = desktop;
}

std::expected<void, Error> HeadlessFrontend::open_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  opened_.push_back(url);
  return {};
}

std::expected<void, Error> HeadlessFrontend::open_path(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  opened_.push_back(path.string());
  return {};
}

void HeadlessFrontend::show_file_dialog(FileDialogOptions options, FileDialogDone done) {
  std::optional<std::filesystem::path> answer;
  {
    std::lock_guard lock(mutex_);
    dialog_titles_.push_back(options.title);
    // A queued answer wins over the test file even when it is empty, which stands for a cancelled
    // dialog.
    if (!file_answers_.empty()) {
      answer = std::move(file_answers_.front());
      file_answers_.pop_front();
    } else {
      answer = scripted_file_answer();
    }
  }
  // Called after the lock is released: the mutex is not recursive, and the callback may open
  // another dialog or queue an answer.
  done(std::move(answer));
}

void HeadlessFrontend::show_message_dialog(MessageDialogOptions options, MessageDialogDone done) {
  bool accepted = false;
  {
    std::lock_guard lock(mutex_);
    dialog_titles_.push_back(options.title);
    if (!message_answers_.empty()) {
      accepted = message_answers_.front();
      message_answers_.pop_front();
    }
  }
  // Also outside the lock, for the same reason as in `show_file_dialog`.
  done(accepted);
}

void HeadlessFrontend::queue_file_answer(std::optional<std::filesystem::path> answer) {
  std::lock_guard lock(mutex_);
  file_answers_.push_back(std::move(answer));
}

void HeadlessFrontend::queue_message_answer(bool accepted) {
  std::lock_guard lock(mutex_);
  message_answers_.push_back(accepted);
}

// Returns a copy made under the lock, so the caller can read it while further entries are
// recorded.
std::vector<std::string> HeadlessFrontend::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::vector<std::string> HeadlessFrontend::dialog_titles() const {
  std::lock_guard lock(mutex_);
  return dialog_titles_;
}

}  // namespace qv::shell
