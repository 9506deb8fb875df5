// qv/shell/shell_host.hpp - the desktop shell as the back end sees it.
//
// The shell owns the main loop, the window "main" with the web UI, the tray icon, the application
// menu, the command and event bridge to the pages, single instance, deep links, the opener and
// native dialogs. It keeps no application state: the application keeps that and reaches the shell
// through this port. Two implementations: `GtkShell` (GTK 3 and WebKitGTK) and `HeadlessShell`
// (the same model without a display). Typical start:
//
//   shell.set_command_dispatcher(table);  shell.set_run_event_handler(on_run_event);
//   shell.set_second_instance_handler(on_second_instance);
//   auto code = shell.run([&] { return setup(shell); });  // blocks until the application quits
//
// `run` claims the single instance first: a later launch hands its arguments to the running
// instance and `run` returns 0 at once, without setup. Otherwise it starts the desktop, creates
// the windows of the configuration (hidden), calls `setup` once, reports `Ready` and runs the loop
// until an exit goes through; `Exit` is the last run event.
//
// Lives on: the main thread is the thread that constructed the shell, and `run` must be called
// there (for GtkShell: the process's main thread, the only one that calls GTK). The dispatcher,
// the run-event, second-instance, tray, menu and dialog handlers run on the main thread. Event
// listeners run on the thread that emitted the event. Every other call may come from any thread:
// changes made off the main thread are carried out on it in call order; the calls that return
// the desktop's answer (`create_tray`, `set_app_menu`, `open_url`, `open_path`) then wait for the
// main thread and fail with Code::Stopped when the loop ends first. Never make such a call from a
// task that the main thread is waiting for.
// Errors: qv::shell::Error.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/shell/command_call.hpp"
#include "qv/shell/dialogs.hpp"
#include "qv/shell/error.hpp"
#include "qv/shell/menu.hpp"
#include "qv/shell/page_channel.hpp"
#include "qv/shell/run_event.hpp"
#include "qv/shell/shell_config.hpp"
#include "qv/shell/tray.hpp"
#include "qv/shell/window_state.hpp"

namespace qv::shell {

// The event through which deep links of a later launch reach the back end; the payload is a JSON
// list of the URLs.
inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

// Setup step of the application: runs once on the main thread before the loop; a failure's text
// ends `run` with Code::SetupFailed.
using SetupStep = std::function<std::expected<void, std::string>()>;
using RunEventHandler = std::function<void(RunEvent& event)>;
// A later launch: its argument list (program path first) and its working folder.
using SecondInstanceHandler =
    std::function<void(const std::vector<std::string>& args, const std::string& working_folder)>;
// Receives the payload's JSON text.
using EventListener = std::function<void(std::string_view payload_json)>;
using ListenerId = std::uint64_t;

class ShellHost {
 public:
  virtual ~ShellHost() = default;

  // --- Main loop and run events -----------------------------------------------------------
  // The process's exit code; Code::SetupFailed, DisplayUnavailable, WrongThread, AlreadyRunning.
  [[nodiscard]] virtual std::expected<int, Error> run(SetupStep setup) = 0;
  virtual void set_run_event_handler(RunEventHandler handler) = 0;
  // Asks to quit. Without a code the run-event handler may prevent it; with one it goes through.
  virtual void request_exit(std::optional<int> code) = 0;
  // Asks to quit for a restart: an exit with kRestartExitCode (restart.hpp), which cannot be
  // prevented. `run` answers that code; the caller then finishes its own shut-down and starts the
  // program again with `exec_program`.
  virtual void request_restart() = 0;
  [[nodiscard]] virtual bool on_main_thread() const = 0;

  // --- Commands and events ----------------------------------------------------------------
  // Set before `run`.
  virtual void set_command_dispatcher(CommandDispatcher dispatcher) = 0;
  // Sends an event to every page and every back-end listener of `name`. Names hold only ASCII
  // letters, digits and "-", "/", ":", "_"; the payload must be JSON text. Code::InvalidEventName,
  // Code::InvalidJson.
  [[nodiscard]] virtual std::expected<void, Error> emit(std::string_view name, std::string_view payload_json) = 0;
  [[nodiscard]] virtual ListenerId listen(std::string name, EventListener listener) = 0;
  virtual void unlisten(ListenerId id) = 0;
  // Links a page (or a test bridge client) acting in window `window_label`; see page_channel.hpp.
  [[nodiscard]] virtual std::shared_ptr<PageChannel> open_page_channel(std::string window_label, PageSink sink) = 0;

  // --- Windows (Code::NoWindow for an unknown label) --------------------------------------
  [[nodiscard]] virtual std::expected<void, Error> show_window(std::string_view label) = 0;
  [[nodiscard]] virtual std::expected<void, Error> hide_window(std::string_view label) = 0;
  [[nodiscard]] virtual std::expected<void, Error> unminimize_window(std::string_view label) = 0;
  [[nodiscard]] virtual std::expected<void, Error> focus_window(std::string_view label) = 0;
  [[nodiscard]] virtual std::expected<void, Error> set_window_title(std::string_view label, std::string title) = 0;
  [[nodiscard]] virtual std::optional<WindowState> window_state(std::string_view label) const = 0;

  // --- Tray (Code::NoTray for an unknown identifier) --------------------------------------
  // Code::TrayUnavailable when the desktop cannot hold a tray icon.
  [[nodiscard]] virtual std::expected<void, Error> create_tray(TraySpec tray) = 0;
  [[nodiscard]] virtual std::expected<void, Error> set_tray_menu(std::string_view tray_id, std::vector<MenuItem> items) = 0;
  [[nodiscard]] virtual std::expected<void, Error> set_tray_tooltip(std::string_view tray_id, std::string tooltip) = 0;
  [[nodiscard]] virtual std::optional<TrayState> tray_state(std::string_view tray_id) const = 0;

  // --- Application menu -------------------------------------------------------------------
  [[nodiscard]] virtual AppMenu default_app_menu() const = 0;
  [[nodiscard]] virtual std::expected<void, Error> set_app_menu(AppMenu menu, MenuHandler on_item) = 0;

  // --- Single instance and deep links -----------------------------------------------------
  // Called for every later launch; its deep links then also arrive as kDeepLinkEvent.
  virtual void set_second_instance_handler(SecondInstanceHandler handler) = 0;
  // The deep links this process was launched with, in argument order.
  [[nodiscard]] virtual std::vector<std::string> launch_urls() const = 0;

  // --- Opener and dialogs -----------------------------------------------------------------
  // Opens with the desktop's default handler. Code::OpenFailed.
  [[nodiscard]] virtual std::expected<void, Error> open_url(std::string_view url) = 0;
  [[nodiscard]] virtual std::expected<void, Error> open_path(const std::filesystem::path& path) = 0;
  virtual void show_file_dialog(FileDialogOptions options, FileDialogDone done) = 0;
  virtual void show_message_dialog(MessageDialogOptions options, MessageDialogDone done) = 0;

  [[nodiscard]] virtual const ShellConfig& config() const = 0;
};

}  // namespace qv::shell
