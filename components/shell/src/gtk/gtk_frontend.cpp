// qv/shell/gtk_frontend.cpp - GTK loop, web context, windows, tray, shortcuts, opener, dialogs.
#include "gtk/gtk_frontend.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "accelerator.hpp"
#include "gtk/app_scheme.hpp"
#include "gtk/gtk_dialogs.hpp"
#include "gtk/main_window.hpp"
#include "linux/private_file.hpp"
#include "linux/status_notifier_item.hpp"
#include "main_queue.hpp"
#include "web_languages.hpp"

namespace qv::shell {
namespace {

// The web process's memory budget. Its pages are forms and lists (about 60 MB of the process's
// own memory), but during a live the activity list replaces hundreds of rows a minute, and the
// room the old rows leave stays with WebKit's allocator: at 50 events a second the process grew
// by about 1 MB a minute under WebKit's defaults (a limit of the machine's memory, at most 3 GB,
// looked at every 30 s), while the memory in use stayed flat. With this budget the conservative
// policy, which releases non-critical memory, runs at every look (a third of the limit is less
// than the pages use); the strict one, a full collection that also drops compiled code, only
// above 70 MB. No kill threshold: the process is never ended for its size.
constexpr guint kWebMemoryLimitMb = 100;
constexpr double kWebConservativeFraction = 0.33;
constexpr double kWebStrictFraction = 0.7;
constexpr double kWebMemoryPollSeconds = 5;

gboolean drain_queue(gpointer data) {
  if (const auto queue = static_cast<std::weak_ptr<MainQueue>*>(data)->lock()) {
    queue->drain();
  }
  return G_SOURCE_REMOVE;
}

void free_weak_queue(gpointer data) { delete static_cast<std::weak_ptr<MainQueue>*>(data); }

WebKitWebContext* new_web_context() {
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(memory, kWebMemoryLimitMb);
  webkit_memory_pressure_settings_set_strict_threshold(memory, kWebStrictFraction);
  webkit_memory_pressure_settings_set_conservative_threshold(memory, kWebConservativeFraction);
  webkit_memory_pressure_settings_set_poll_interval(memory, kWebMemoryPollSeconds);
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  return context;
}

// The user's interface languages as the pages see them (see web_languages.hpp).
void set_page_languages(WebKitWebContext* context) {
  std::vector<std::string_view> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    names.emplace_back(*name);
  }
  const std::vector<std::string> tags = web_languages(names);
  std::vector<const gchar*> list;
  for (const std::string& tag : tags) {
    list.push_back(tag.c_str());
  }
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

// The shortcuts of the application menu's items, depth first.
void collect_shortcuts(const std::vector<AppMenuEntry>& entries, FrontendHost& host,
                       std::vector<WindowShortcut>& shortcuts) {
  for (const AppMenuEntry& entry : entries) {
    if (const auto* item = std::get_if<MenuItem>(&entry.value)) {
      const auto accelerator = gtk_accelerator(item->accelerator);
      if (accelerator && item->enabled) {
        shortcuts.push_back({*accelerator, [&host, id = item->id] { host.app_menu_item_chosen(id); }});
      }
    } else if (const auto* predefined = std::get_if<PredefinedItem>(&entry.value)) {
      if (*predefined == PredefinedItem::Quit) {
        shortcuts.push_back({"<Control>q", [&host] { host.predefined_quit_chosen(); }});
      }
    } else {
      collect_shortcuts(std::get<AppSubmenu>(entry.value).entries, host, shortcuts);
    }
  }
}

Error open_error(GError* error) {
  Error failure{Code::OpenFailed, error != nullptr ? error->message : ""};
  if (error != nullptr) {
    g_error_free(error);
  }
  return failure;
}

}  // namespace

struct GtkFrontend::Impl {
  FrontendHost* host = nullptr;
  WebKitWebContext* context = nullptr;
  std::string token;
  std::map<std::string, std::unique_ptr<MainWindow>, std::less<>> windows;
  std::map<std::string, std::unique_ptr<StatusNotifierItem>, std::less<>> trays;

  MainWindow* window(const std::string& label) {
    const auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
  GtkWindow* main_gtk_window() {
    MainWindow* main = window(host->config().main_window.label);
    return main != nullptr ? main->gtk_window() : nullptr;
  }
};

GtkFrontend::GtkFrontend() : impl_(std::make_unique<Impl>()) {}

GtkFrontend::~GtkFrontend() { stop(); }

std::expected<void, Error> GtkFrontend::start(FrontendHost& host) {
  impl_->host = &host;
  if (g_get_prgname() == nullptr && !host.config().identity.identifier.empty()) {
    g_set_prgname(host.config().identity.identifier.c_str());
  }
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    return std::unexpected(Error{Code::DisplayUnavailable, "gtk_init_check"});
  }
  auto token = random_hex_token(kTokenBytes);
  if (!token) {
    return std::unexpected(token.error());
  }
  impl_->token = std::move(*token);
  impl_->context = new_web_context();
  set_page_languages(impl_->context);
  register_app_scheme(impl_->context, host.config().assets, host.config().content_security_policy);
  const std::weak_ptr<MainQueue> queue = host.main_queue();
  host.main_queue()->set_wake([queue] {
    g_idle_add_full(G_PRIORITY_DEFAULT, drain_queue, new std::weak_ptr<MainQueue>(queue), free_weak_queue);
  });
  // Tasks posted before the loop existed.
  g_idle_add_full(G_PRIORITY_DEFAULT, drain_queue, new std::weak_ptr<MainQueue>(queue), free_weak_queue);
  return {};
}

void GtkFrontend::run_loop() { gtk_main(); }

void GtkFrontend::quit_loop() { gtk_main_quit(); }

void GtkFrontend::stop() {
  impl_->trays.clear();
  impl_->windows.clear();
  if (impl_->context != nullptr) {
    g_object_unref(impl_->context);
    impl_->context = nullptr;
  }
}

std::expected<void, Error> GtkFrontend::create_window(const WindowSpec& layout) {
  impl_->windows[layout.label] = std::make_unique<MainWindow>(*impl_->host, impl_->context, layout, impl_->token);
  return {};
}

void GtkFrontend::show_window(const std::string& label) {
  if (MainWindow* w = impl_->window(label)) {
    w->show();
  }
}

void GtkFrontend::hide_window(const std::string& label) {
  if (MainWindow* w = impl_->window(label)) {
    w->hide();
  }
}

void GtkFrontend::unminimize_window(const std::string& label) {
  if (MainWindow* w = impl_->window(label)) {
    w->unminimize();
  }
}

void GtkFrontend::minimize_window(const std::string& label) {
  if (MainWindow* w = impl_->window(label)) {
    w->minimize();
  }
}

void GtkFrontend::focus_window(const std::string& label) {
  if (MainWindow* w = impl_->window(label)) {
    w->focus();
  }
}

void GtkFrontend::set_window_title(const std::string& label, const std::string& title) {
  if (MainWindow* w = impl_->window(label)) {
    w->set_title(title);
  }
}

std::expected<void, Error> GtkFrontend::create_tray(const TraySpec& tray) {
  FrontendHost* host = impl_->host;
  StatusNotifierItem::Callbacks callbacks{
      [host, id = tray.id](const TrayClick& click) { host->tray_icon_clicked(id, click); },
      [host, id = tray.id](const std::string& item) { host->tray_item_chosen(id, item); }};
  impl_->trays.erase(tray.id);
  auto item = StatusNotifierItem::create(host->config().identity.identifier, tray, std::move(callbacks));
  if (!item) {
    return std::unexpected(item.error());
  }
  impl_->trays[tray.id] = std::move(*item);
  return {};
}

void GtkFrontend::update_tray(const TrayState& state) {
  if (const auto it = impl_->trays.find(state.id); it != impl_->trays.end()) {
    it->second->update(state);
  }
}

bool GtkFrontend::tray_shown() const {
  for (const auto& [id, item] : impl_->trays) {
    if (item->hosted()) return true;
  }
  return false;
}

std::expected<void, Error> GtkFrontend::install_app_menu(const AppMenu& menu) {
  std::vector<WindowShortcut> shortcuts;
  collect_shortcuts(menu, *impl_->host, shortcuts);
  if (MainWindow* main = impl_->window(impl_->host->config().main_window.label)) {
    main->set_shortcuts(std::move(shortcuts));
  }
  return {};
}

std::expected<void, Error> GtkFrontend::open_url(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error) == FALSE) {
    return std::unexpected(open_error(error));
  }
  return {};
}

std::expected<void, Error> GtkFrontend::open_path(const std::filesystem::path& path) {
  GError* error = nullptr;
  char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) {
    return std::unexpected(open_error(error));
  }
  const gboolean opened = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (opened == FALSE) {
    return std::unexpected(open_error(error));
  }
  return {};
}

void GtkFrontend::show_file_dialog(FileDialogOptions options, FileDialogDone done) {
  show_gtk_file_dialog(impl_->main_gtk_window(), std::move(options), std::move(done));
}

void GtkFrontend::show_message_dialog(MessageDialogOptions options, MessageDialogDone done) {
  show_gtk_message_dialog(impl_->main_gtk_window(), std::move(options), std::move(done));
}

}  // namespace qv::shell
