// qv/shell/main_window.cpp - GtkWindow, WebKitWebView, page script and page channel.
#include "gtk/main_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "gtk/app_scheme.hpp"
#include "main_queue.hpp"
#include "page_script.hpp"
#include "qv/log/log.hpp"

namespace qv::shell {
namespace {
// Builds one GTK window around a web view and carries traffic both ways between its page and the
// host. The constructor wires window, page script, shortcuts and page channel together before it
// starts the page load. GTK and WebKit signals arrive in free functions that get the raw Impl
// pointer as user data and pass the event to the host, or a page message through its checks to the
// channel. Messages for the page go from the channel's callback through the main queue into the
// view. The destructor cuts these paths before it destroys the widgets.
constexpr log::Target kLog{"shell"};
}  // namespace

// State shared by the signal handlers, the channel callback and the window's methods. The host is
// borrowed and must outlive the window. The view belongs to the widget tree under `window`, while
// `accels` holds a reference of its own.
struct MainWindow::Impl {
  FrontendHost* host = nullptr;
  std::string label;
  std::string token;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  GtkAccelGroup* accels = nullptr;
  std::vector<std::unique_ptr<WindowShortcut>> shortcuts;
  std::shared_ptr<PageChannel> channel;

  // A page message: "<token>\n<json>", only from the own origin's top frame.
  void page_message(std::string_view text) {
    const char* uri = webkit_web_view_get_uri(view);
    // The trailing slash makes the prefix end at the origin, so a longer host name that merely
    // begins with the same characters does not match.
    const std::string own = std::string(kAppOrigin) + "/";
    if (uri == nullptr || !std::string_view(uri).starts_with(own)) {
      kLog.warn("shell.page.foreign_origin");
      return;
    }
    // The size test comes first because it keeps the index `token.size()` inside the text. With
    // the token "ab12", "ab12\n{}" passes and "{}" goes on; "ab12" alone fails on size, and
    // "ab12\n" passes with an empty payload.
    if (text.size() <= token.size() || !text.starts_with(token) || text[token.size()] != '\n') {
      kLog.warn("shell.page.bad_token");
      return;
    }
    channel->receive(text.substr(token.size() + 1));
  }
};

namespace {

// Drops values that are not strings without logging. The converted text is freed right after the
// call, so `page_message` gets a view that is valid only until it returns.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    return;
  }
  char* text = jsc_value_to_string(value);
  static_cast<MainWindow::Impl*>(data)->page_message(text);
  g_free(text);
}

// Returning TRUE stops GTK's default handling, which would destroy the window while Impl still
// points to it.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* impl = static_cast<MainWindow::Impl*>(data);
  impl->host->window_close_requested(impl->label);
  return TRUE;
}

// Configure events come for moves as well as resizes, so the host may be told the same size again.
// FALSE lets GTK go on with its own handling.
gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* impl = static_cast<MainWindow::Impl*>(data);
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  impl->host->window_resized(impl->label, width, height);
  return FALSE;
}

// Reads the complete new state, not the changed bits, so both flags are reported even when only
// one of them, or neither, has changed.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* impl = static_cast<MainWindow::Impl*>(data);
  const bool minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  const bool focused = (event->new_window_state & GDK_WINDOW_STATE_FOCUSED) != 0;
  impl->host->window_flags_changed(impl->label, minimized, focused);
  return FALSE;
}

// TRUE marks the key press as handled, even when the shortcut has no action. `data` points into
// `Impl::shortcuts`.
gboolean on_shortcut(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  const auto* shortcut = static_cast<const WindowShortcut*>(data);
  if (shortcut->activate) {
    shortcut->activate();
  }
  return TRUE;
}

// An image whose byte count does not match its size is left out.
void set_icon(GtkWindow* window, const RgbaImage& icon) {
  // Four bytes per pixel, rows without padding: a 32 by 32 icon needs exactly 4096 bytes.
  const std::size_t expected = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4;
  if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != expected) {
    return;
  }
  // `g_bytes_new` copies the pixels, so the pixbuf does not depend on the configuration's buffer.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

// The window's own background, which GTK paints (in the theme's light grey otherwise) until the
// web view's first frame arrives.
void set_window_background(GtkWindow* window, std::uint32_t rgb) {
  char css[64];
  // The mask keeps the colour to six hex digits: 0x336699 becomes "#336699", and bits above the
  // low 24 are dropped.
  std::snprintf(css, sizeof css, "window { background-color: #%06x; }", static_cast<unsigned>(rgb & 0xffffff));
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

}  // namespace

MainWindow::MainWindow(FrontendHost& host, WebKitWebContext* context, const WindowSpec& layout, std::string token)
    : impl_(std::make_shared<Impl>()) {
  impl_->host = &host;
  impl_->label = layout.label;
  impl_->token = std::move(token);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  impl_->window = window;
  gtk_window_set_title(GTK_WINDOW(window), layout.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), layout.width, layout.height);
  GdkGeometry geometry{};
  geometry.min_width = layout.min_width;
  geometry.min_height = layout.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  set_icon(GTK_WINDOW(window), host.config().window_icon);
  impl_->accels = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), impl_->accels);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string handler(kScriptHandlerName);
  // Connected before the handler is registered, so that no message can arrive without a receiver.
  g_signal_connect(content, ("script-message-received::" + handler).c_str(), G_CALLBACK(on_script_message),
                   impl_.get());
  webkit_user_content_manager_register_script_message_handler(content, handler.c_str());
  const std::string script = page_script(impl_->token, host.config().identity);
  const std::string own_pages = std::string(kAppOrigin) + "/*";
  // The URL pattern list must end in a null pointer.
  const char* allow[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);

  impl_->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  // The view holds its own reference to the content manager by now, so the local one is given up.
  g_object_unref(content);
  // The page is drawn on the CPU, damaged areas only. With accelerated compositing every frame
  // composites the whole window through GL, which on a software GL (Xvfb, a desktop without a
  // GPU driver) cost several cores during a live and twice the memory for a view that only shows
  // forms and lists.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(impl_->view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // WebKit takes channels from 0 to 1: 0x336699 gives 0.2, 0.4 and 0.6, fully opaque.
  const GdkRGBA background{static_cast<double>((layout.background_rgb >> 16) & 0xff) / 255.0,
                           static_cast<double>((layout.background_rgb >> 8) & 0xff) / 255.0,
                           static_cast<double>(layout.background_rgb & 0xff) / 255.0, 1.0};
  webkit_web_view_set_background_color(impl_->view, &background);
  set_window_background(GTK_WINDOW(window), layout.background_rgb);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(impl_->view));
  // `show()` shows only the window widget, so the view has to be made visible here.
  gtk_widget_show(GTK_WIDGET(impl_->view));

  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), impl_.get());
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), impl_.get());
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), impl_.get());

  // Weak pointers keep the callback from extending the life of the window state or the queue. A
  // strong one to Impl, which owns the channel, could form a cycle.
  std::weak_ptr<Impl> weak = impl_;
  std::weak_ptr<MainQueue> queue = host.main_queue();
  impl_->channel = host.open_page_channel(layout.label, [weak, queue](std::string_view message) {
    const std::shared_ptr<MainQueue> main = queue.lock();
    if (!main) {
      return;
    }
    // The view is only lent to this callback and the posted task runs later, so the message is
    // copied into the call text. It is inserted unquoted and must therefore be a valid JavaScript
    // expression, such as JSON.
    std::string call = "window.__qvShellReceive(" + std::string(message) + ");";
    main->post([weak, call = std::move(call)] {
      // The window may have been destroyed between posting and running; the message is then
      // dropped.
      const std::shared_ptr<Impl> self = weak.lock();
      if (self && self->view != nullptr) {
        webkit_web_view_evaluate_javascript(self->view, call.c_str(), static_cast<gssize>(call.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
      }
    });
  });

  const std::string start = std::string(kAppOrigin) + layout.start_path;
  // Loading comes last because `page_message` uses `channel` without a null check, and the page
  // may send as soon as its script runs.
  webkit_web_view_load_uri(impl_->view, start.c_str());
}

// The order matters: the channel closes first, then the handlers holding the raw Impl pointer are
// disconnected, and only then are the widgets destroyed. The content manager is fetched through
// the view, so this must happen while the view still exists.
MainWindow::~MainWindow() {
  impl_->channel->close();
  g_signal_handlers_disconnect_by_data(impl_->window, impl_.get());
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(impl_->view);
  g_signal_handlers_disconnect_by_data(content, impl_.get());
  gtk_widget_destroy(impl_->window);
  // Drops the reference from `gtk_accel_group_new`; the window held a separate one.
  g_object_unref(impl_->accels);
  impl_->view = nullptr;
  impl_->window = nullptr;
}

void MainWindow::show() { gtk_widget_show(impl_->window); }

void MainWindow::hide() { gtk_widget_hide(impl_->window); }

void MainWindow::unminimize() { gtk_window_deiconify(GTK_WINDOW(impl_->window)); }

void MainWindow::minimize() { gtk_window_iconify(GTK_WINDOW(impl_->window)); }

// `gtk_window_present` would also show a hidden window, so a hidden one is left alone.
void MainWindow::focus() {
  if (gtk_widget_get_visible(impl_->window)) {
    gtk_window_present(GTK_WINDOW(impl_->window));
  }
}

void MainWindow::set_title(const std::string& title) { gtk_window_set_title(GTK_WINDOW(impl_->window), title.c_str()); }

void MainWindow::set_shortcuts(std::vector<WindowShortcut> shortcuts) {
  for (const auto& old : impl_->shortcuts) {
    guint key = 0;
    GdkModifierType mods{};
    // Parsing the stored text again yields the key and modifiers it was connected with, so these
    // need not be kept. The old closures go before `clear()` frees the shortcuts they point to.
    gtk_accelerator_parse(old->accelerator.c_str(), &key, &mods);
    gtk_accel_group_disconnect_key(impl_->accels, key, mods);
  }
  impl_->shortcuts.clear();
  for (WindowShortcut& shortcut : shortcuts) {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(shortcut.accelerator.c_str(), &key, &mods);
    // Key 0 means the accelerator text could not be parsed; that shortcut is skipped and the
    // others are still installed.
    if (key == 0) {
      continue;
    }
    // The closure keeps a raw pointer and frees nothing. Allocating each shortcut separately keeps
    // its address stable while the vector grows.
    auto owned = std::make_unique<WindowShortcut>(std::move(shortcut));
    GClosure* closure = g_cclosure_new(G_CALLBACK(on_shortcut), owned.get(), nullptr);
    gtk_accel_group_connect(impl_->accels, key, mods, GTK_ACCEL_VISIBLE, closure);
    impl_->shortcuts.push_back(std::move(owned));
  }
}

// The pointer is borrowed and must not be used after this object is destroyed.
GtkWindow* MainWindow::gtk_window() const { return GTK_WINDOW(impl_->window); }

}  // namespace qv::shell
