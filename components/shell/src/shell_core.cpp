// qv/shell/shell_core.cpp - run, exit, windows, tray, menu, opener and dialogs over a frontend.
#include "shell_core.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "deep_links.hpp"
#include "qv/log/log.hpp"

namespace qv::shell {
namespace {

// Carries a run from claiming the single instance through setup and the loop to shutdown, and
// turns calls from any thread into main-thread work on the frontend. Window and tray changes go
// through on_main and report only that the work was accepted, while calls that need the frontend's
// own result go through the queue's call. The state copy in model_ is changed next to the matching
// frontend call, and events from the frontend update it or reach the application's handlers.
// running_ opens these paths once the frontend has started, and finish closes them.
constexpr log::Target kLog{"shell"};

std::unexpected<Error> stopped() { return std::unexpected(Error{Code::Stopped, {}}); }

// The error_code overload keeps current_path from throwing, for example when the folder has been
// deleted; the launch then carries an empty folder.
std::string working_folder() {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

}  // namespace

// The bridge is given queue_, so queue_ has to stay declared before bridge_ in the class: members
// are initialised in declaration order.
ShellCore::ShellCore(ShellConfig config, std::unique_ptr<Frontend> frontend)
    : config_(std::move(config)),
      frontend_(std::move(frontend)),
      queue_(std::make_shared<MainQueue>()),
      bridge_(std::make_shared<Bridge>(queue_)) {}

// The instance goes first because its callback captures this and posts to the queue.
ShellCore::~ShellCore() {
  instance_.reset();
  queue_->close();
}

std::expected<int, Error> ShellCore::run(SetupStep setup) {
  if (!queue_->on_main_thread()) {
    return std::unexpected(Error{Code::WrongThread, "run"});
  }
  if (ran_) {
    return std::unexpected(Error{Code::AlreadyRunning, {}});
  }
  // Set before any step that can fail, so a run that failed to start cannot be repeated on the
  // same object and gives AlreadyRunning.
  ran_ = true;
  if (config_.single_instance) {
    auto claim = SingleInstance::claim(SingleInstance::name_for(config_.identity.identifier, config_.instance_scope),
                                       Launch{config_.args, working_folder()});
    // A failed claim does not stop the launch: the program goes on without an instance_, so it
    // receives no later launches.
    if (!claim) {
      kLog.warn("shell.instance.claim_failed", {{"error", claim.error().message()}});
    } else if (claim->forwarded) {
      // Another process has taken over this launch, so run returns 0 before the frontend starts
      // and without calling setup.
      kLog.info("shell.instance.forwarded");
      return 0;
    } else {
      instance_ = std::move(claim->primary);
    }
  }
  // running_ is still false and there is no window yet, so a failed start only gives up the
  // instance and does not go through finish.
  if (auto started = frontend_->start(*this); !started) {
    instance_.reset();
    return std::unexpected(started.error());
  }
  // Has to be true before setup runs: on the main thread, on_main and the tray and menu calls
  // refuse work while it is false.
  running_ = true;
  const WindowSpec& layout = config_.main_window;
  // The state is recorded before the frontend creates the window, so an event raised during
  // creation finds its entry.
  model_.add_window(WindowState{layout.label, layout.title, false, false, false, layout.width, layout.height, layout.min_width,
                                layout.min_height});
  if (auto created = frontend_->create_window(layout); !created) {
    finish();
    return std::unexpected(created.error());
  }
  if (instance_) {
    instance_->start([this](Launch launch) {
      // The callback only posts, so second_instance and the application's handler run on the main
      // thread.
      queue_->post([this, launch = std::move(launch)]() mutable { second_instance(std::move(launch)); });
    });
  }
  if (setup) {
    auto done = setup();
    if (!done) {
      finish();
      return std::unexpected(Error{Code::SetupFailed, std::move(done.error())});
    }
  }
  // Posted instead of delivered here, so the handler gets the ready event from inside the loop and
  // after setup has succeeded.
  queue_->post([this] {
    RunEvent ready = RunEvent::ready();
    deliver_run_event(ready);
  });
  // Blocks until quit_loop. The exit code was stored by handle_exit_request and stays 0 if no
  // request was carried out.
  frontend_->run_loop();
  finish();
  return exit_code_;
}

// Ends every way in before the frontend stops: first later launches, then direct calls on the main
// thread through running_, then posts from other threads through the queue.
void ShellCore::finish() {
  instance_.reset();
  running_ = false;
  queue_->close();
  frontend_->stop();
}

// Always posted, even from the main thread, so the caller returns before the handler is asked.
void ShellCore::request_exit(std::optional<int> code) {
  queue_->post([this, code] { handle_exit_request(code); });
}

void ShellCore::handle_exit_request(std::optional<int> code) {
  // Once an exit is under way, further requests are dropped, so the exit event is delivered once.
  // A prevented request leaves exiting_ false, and the next one asks the handler again.
  if (exiting_) {
    return;
  }
  RunEvent request = RunEvent::exit_requested(code);
  deliver_run_event(request);
  if (request.exit_prevented()) {
    return;
  }
  exiting_ = true;
  // The handler saw the optional itself and can tell a missing code from 0; from here a missing
  // code counts as 0, while a request with 3 makes run return 3.
  exit_code_ = code.value_or(0);
  RunEvent exit = RunEvent::exit(exit_code_);
  deliver_run_event(exit);
  frontend_->quit_loop();
}

void ShellCore::deliver_run_event(RunEvent& event) {
  if (run_handler_) {
    run_handler_(event);
  }
}

// The handler gets the full argument list first; links found in it are then sent to the pages as
// one event holding a JSON list. A launch without links sends no event.
void ShellCore::second_instance(Launch launch) {
  if (second_handler_) {
    second_handler_(launch.args, launch.working_folder);
  }
  const std::vector<std::string> links = deep_links_in(launch.args, config_.deep_link_schemes);
  if (links.empty()) {
    return;
  }
  if (auto sent = emit(kDeepLinkEvent, json_string_list(links)); !sent) {
    kLog.warn("shell.deep_link.emit_failed", {{"error", sent.error().message()}});
  }
}

std::vector<std::string> ShellCore::launch_urls() const { return deep_links_in(config_.args, config_.deep_link_schemes); }

// On the main thread the task has finished when this returns true; from another thread true means
// only that it was queued. running_ has no lock, so it is read only after the thread check.
bool ShellCore::on_main(MainQueue::Task task) {
  if (queue_->on_main_thread()) {
    if (!running_) {
      return false;
    }
    task();
    return true;
  }
  return queue_->post(std::move(task));
}

std::expected<void, Error> ShellCore::change_window(std::string_view label, std::function<void(WindowState&)> change,
                                                    std::function<void(Frontend&, const std::string&)> apply) {
  // An unknown label is reported at once on the calling thread, before anything is queued.
  if (!model_.has_window(label)) {
    return std::unexpected(Error{Code::NoWindow, std::string(label)});
  }
  // The label is copied because the caller's view may be gone when the task runs. The model
  // changes before the frontend is called, so an event raised by that call sees the new state.
  const bool queued = on_main([this, label = std::string(label), change = std::move(change), apply = std::move(apply)] {
    model_.update_window(label, change);
    apply(*frontend_, label);
  });
  return queued ? std::expected<void, Error>{} : stopped();
}

std::expected<void, Error> ShellCore::show_window(std::string_view label) {
  return change_window(label, [](WindowState& w) { w.visible = true; },
                       [](Frontend& f, const std::string& l) { f.show_window(l); });
}

std::expected<void, Error> ShellCore::hide_window(std::string_view label) {
  return change_window(label, [](WindowState& w) { w.visible = false; w.focused = false; },
                       [](Frontend& f, const std::string& l) { f.hide_window(l); });
}

std::expected<void, Error> ShellCore::unminimize_window(std::string_view label) {
  return change_window(label, [](WindowState& w) { w.minimized = false; },
                       [](Frontend& f, const std::string& l) { f.unminimize_window(l); });
}

std::expected<void, Error> ShellCore::focus_window(std::string_view label) {
  // A hidden window is not recorded as focused: with visible false, focused becomes false too,
  // although the frontend is still asked.
  return change_window(label, [](WindowState& w) { w.focused = w.visible; },
                       [](Frontend& f, const std::string& l) { f.focus_window(l); });
}

std::expected<void, Error> ShellCore::set_window_title(std::string_view label, std::string title) {
  return change_window(label, [title](WindowState& w) { w.title = title; },
                       [title](Frontend& f, const std::string& l) { f.set_window_title(l, title); });
}

std::expected<void, Error> ShellCore::create_tray(TraySpec tray) {
  // Uses call instead of on_main because the caller needs the frontend's own error, and running_
  // is read inside the task, on the main thread.
  return queue_->call<void>([this, tray = std::move(tray)]() mutable -> std::expected<void, Error> {
    if (!running_) {
      return stopped();
    }
    if (auto created = frontend_->create_tray(tray); !created) {
      return created;
    }
    // State and handlers are recorded only after the frontend has made the tray, so a failure
    // leaves both untouched.
    model_.set_tray(TrayState{tray.id, tray.tooltip, tray.menu, tray.icon.width, tray.icon.height,
                              tray.menu_on_left_click});
    // Assigning through the index replaces the handlers of an earlier tray with the same id.
    tray_handlers_[tray.id] = TrayHandlers{std::move(tray.on_menu_item), std::move(tray.on_icon_click)};
    return {};
  });
}

std::expected<void, Error> ShellCore::set_tray_menu(std::string_view tray_id, std::vector<MenuItem> items) {
  if (!model_.has_tray(tray_id)) {
    return std::unexpected(Error{Code::NoTray, std::string(tray_id)});
  }
  const bool queued = on_main([this, id = std::string(tray_id), items = std::move(items)] {
    // update_tray hands back the changed state, and the frontend receives that whole state, not
    // just the new items. An empty result skips the frontend.
    if (auto state = model_.update_tray(id, [&](TrayState& t) { t.menu = items; })) {
      frontend_->update_tray(*state);
    }
  });
  return queued ? std::expected<void, Error>{} : stopped();
}

std::expected<void, Error> ShellCore::set_tray_tooltip(std::string_view tray_id, std::string tooltip) {
  if (!model_.has_tray(tray_id)) {
    return std::unexpected(Error{Code::NoTray, std::string(tray_id)});
  }
  const bool queued = on_main([this, id = std::string(tray_id), tooltip = std::move(tooltip)] {
    if (auto state = model_.update_tray(id, [&](TrayState& t) { t.tooltip = tooltip; })) {
      frontend_->update_tray(*state);
    }
  });
  return queued ? std::expected<void, Error>{} : stopped();
}

std::expected<void, Error> ShellCore::set_app_menu(AppMenu menu, MenuHandler on_item) {
  return queue_->call<void>([this, menu = std::move(menu), on_item = std::move(on_item)]() mutable
                            -> std::expected<void, Error> {
    if (!running_) {
      return stopped();
    }
    // Installing comes first, so when it fails the previous handler and menu copy both stay.
    if (auto installed = frontend_->install_app_menu(menu); !installed) {
      return installed;
    }
    app_menu_handler_ = std::move(on_item);
    // The lock covers only the copy that installed_app_menu reads from other threads; the handler
    // needs none, being used on the main thread alone.
    std::lock_guard lock(menu_mutex_);
    app_menu_ = std::move(menu);
    return {};
  });
}

AppMenu ShellCore::installed_app_menu() const {
  std::lock_guard lock(menu_mutex_);
  return app_menu_;
}

std::expected<void, Error> ShellCore::open_url(std::string_view url) {
  return queue_->call<void>([this, url = std::string(url)]() -> std::expected<void, Error> {
    if (!running_) {
      return stopped();
    }
    return frontend_->open_url(url);
  });
}

std::expected<void, Error> ShellCore::open_path(const std::filesystem::path& path) {
  return queue_->call<void>([this, path]() -> std::expected<void, Error> {
    if (!running_) {
      return stopped();
    }
    return frontend_->open_path(path);
  });
}

void ShellCore::show_file_dialog(FileDialogOptions options, FileDialogDone done) {
  on_main([this, options = std::move(options), done = std::move(done)]() mutable {
    frontend_->show_file_dialog(std::move(options), std::move(done));
  });
}

void ShellCore::show_message_dialog(MessageDialogOptions options, MessageDialogDone done) {
  on_main([this, options = std::move(options), done = std::move(done)]() mutable {
    frontend_->show_message_dialog(std::move(options), std::move(done));
  });
}

// Closing hides the window while a tray icon can bring it back; without one (no panel hosts tray
// icons, as on a stock GNOME) it is minimised, so the window list still holds it.
void ShellCore::window_close_requested(const std::string& label) {
  if (!frontend_->tray_shown()) {
    // visible keeps its value, so window_state still tells a minimised window from one hidden to
    // the tray.
    model_.update_window(label, [](WindowState& w) { w.minimized = true; w.focused = false; });
    frontend_->minimize_window(label);
    return;
  }
  model_.update_window(label, [](WindowState& w) { w.visible = false; w.focused = false; });
  frontend_->hide_window(label);
}

// Records what the desktop has already done. The frontend is not called back, so a resize cannot
// set off another one.
void ShellCore::window_resized(const std::string& label, int width, int height) {
  model_.update_window(label, [&](WindowState& w) {
    w.width = width;
    w.height = height;
  });
}

void ShellCore::window_flags_changed(const std::string& label, bool minimized, bool focused) {
  model_.update_window(label, [&](WindowState& w) {
    w.minimized = minimized;
    w.focused = focused;
  });
}

void ShellCore::tray_item_chosen(const std::string& tray_id, const std::string& item_id) {
  const auto it = tray_handlers_.find(tray_id);
  // An unknown tray or an unset handler means the choice is ignored; calling an empty
  // std::function would throw.
  if (it != tray_handlers_.end() && it->second.on_menu_item) {
    it->second.on_menu_item(item_id);
  }
}

void ShellCore::tray_icon_clicked(const std::string& tray_id, const TrayClick& click) {
  const auto it = tray_handlers_.find(tray_id);
  if (it != tray_handlers_.end() && it->second.on_icon_click) {
    it->second.on_icon_click(click);
  }
}

void ShellCore::app_menu_item_chosen(const std::string& item_id) {
  if (app_menu_handler_) {
    app_menu_handler_(item_id);
  }
}

// Goes through request_exit, so the handler can prevent a quit from the menu just like any other.
void ShellCore::predefined_quit_chosen() { request_exit(std::nullopt); }

}  // namespace qv::shell
