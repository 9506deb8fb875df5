// qv/shell/status_notifier_item.cpp - org.kde.StatusNotifierItem over GDBus.
#include "linux/status_notifier_item.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "linux/dbus_menu.hpp"
#include "qv/log/log.hpp"

namespace qv::shell {
namespace {

constexpr log::Target kLog{"shell"};
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

constexpr const char* kItemIntrospection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="ContextMenu"><arg type="i" name="x" direction="in"/><arg type="i" name="y" direction="in"/></method>
    <method name="Activate"><arg type="i" name="x" direction="in"/><arg type="i" name="y" direction="in"/></method>
    <method name="SecondaryActivate"><arg type="i" name="x" direction="in"/><arg type="i" name="y" direction="in"/></method>
    <method name="Scroll"><arg type="i" name="delta" direction="in"/><arg type="s" name="orientation" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg type="s" name="status"/></signal>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
  </interface>
</node>
)XML";

// Bus name elements allow ASCII letters, digits, "_" and "-".
std::string bus_name_for(const std::string& tray_id) {
  std::string name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-";
  for (const char c : tray_id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    name += ok ? c : '_';
  }
  return name;
}

// The icon in the item's pixel form: ARGB32 in network byte order.
std::vector<std::uint8_t> argb_pixels(const TrayImage& image) {
  std::vector<std::uint8_t> argb;
  const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (image.width <= 0 || image.height <= 0 || image.rgba.size() != pixels * 4) {
    return argb;
  }
  argb.reserve(image.rgba.size());
  for (std::size_t i = 0; i < pixels; ++i) {
    argb.push_back(image.rgba[i * 4 + 3]);
    argb.push_back(image.rgba[i * 4 + 0]);
    argb.push_back(image.rgba[i * 4 + 1]);
    argb.push_back(image.rgba[i * 4 + 2]);
  }
  return argb;
}

GVariant* pixmap_variant(int width, int height, const std::vector<std::uint8_t>& argb) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  if (!argb.empty()) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", width, height, bytes);
  }
  return g_variant_builder_end(&list);
}

GVariant* empty_pixmap() { return pixmap_variant(0, 0, {}); }

void on_registered(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) {
    kLog.warn("shell.tray.register_failed", {{"error", error->message}});
    g_error_free(error);
    return;
  }
  g_variant_unref(reply);
}

}  // namespace

struct StatusNotifierItem::Impl {
  Impl(GDBusConnection* bus, std::string id, std::string name, const TraySpec& tray, Callbacks cbs)
      : connection(bus),
        app_id(std::move(id)),
        bus_name(std::move(name)),
        state{tray.id, tray.tooltip, tray.menu, tray.icon.width, tray.icon.height, tray.menu_on_left_click},
        argb(argb_pixels(tray.icon)),
        callbacks(std::move(cbs)),
        menu(std::make_unique<DbusMenu>(bus, kMenuPath, [this](const std::string& item) {
          if (callbacks.item_chosen) {
            callbacks.item_chosen(item);
          }
        })) {}

  ~Impl() {
    g_cancellable_cancel(pending);
    g_object_unref(pending);
    if (host_signal != 0) {
      g_dbus_connection_signal_unsubscribe(connection, host_signal);
    }
    menu.reset();
    if (watch != 0) {
      g_bus_unwatch_name(watch);
    }
    if (registration != 0) {
      g_dbus_connection_unregister_object(connection, registration);
    }
    if (owns_name) {
      GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "ReleaseName",
                                                    g_variant_new("(s)", bus_name.c_str()), nullptr,
                                                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply != nullptr) {
        g_variant_unref(reply);
      }
    }
    g_object_unref(connection);
  }

  void method_call(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (method == "Activate" || method == "SecondaryActivate" || method == "ContextMenu") {
      gint32 x = 0;
      gint32 y = 0;
      g_variant_get(parameters, "(ii)", &x, &y);
      const MouseButton button = method == "Activate"            ? MouseButton::Left
                                 : method == "SecondaryActivate" ? MouseButton::Middle
                                                                 : MouseButton::Right;
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (callbacks.clicked) {
        callbacks.clicked(TrayClick{button, x, y});
      }
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);  // Scroll: nothing to do
  }

  GVariant* property(std::string_view name) const {
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(app_id.c_str());
    if (name == "Title") return g_variant_new_string(state.tooltip.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconPixmap") return pixmap_variant(state.icon_width, state.icon_height, argb);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmap();
    if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
        name == "AttentionMovieName" || name == "IconThemePath") {
      return g_variant_new_string("");
    }
    if (name == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "", empty_pixmap(), state.tooltip.c_str(), "");
    }
    if (name == "ItemIsMenu") return g_variant_new_boolean(state.menu_on_left_click);
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    return nullptr;
  }

  void register_with_watcher() {
    g_dbus_connection_call(connection, watcher_owner.c_str(), "/StatusNotifierWatcher", kWatcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_registered, nullptr);
  }

  // Asks the watcher whether a host shows items; the item registers once the answer is in, so a
  // host that sees the item finds `hosted` already true.
  void read_host_then(bool then_register);

  GDBusConnection* connection;
  const std::string app_id;
  const std::string bus_name;
  TrayState state;
  const std::vector<std::uint8_t> argb;
  Callbacks callbacks;
  std::unique_ptr<DbusMenu> menu;  // reset before the connection goes
  unsigned registration = 0;
  unsigned watch = 0;
  unsigned host_signal = 0;
  bool owns_name = false;
  std::string watcher_owner;  // empty while no watcher runs
  bool hosted = false;        // a StatusNotifierHost is registered with the watcher
  GCancellable* pending = g_cancellable_new();  // the host questions in flight; cancelled first

  void emit(const char* signal) {
    g_dbus_connection_emit_signal(connection, nullptr, kItemPath, kItemInterface, signal, nullptr, nullptr);
  }
};

namespace {

void on_item_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                  GDBusMethodInvocation* invocation, gpointer data) {
  static_cast<StatusNotifierItem::Impl*>(data)->method_call(method, parameters, invocation);
}

GVariant* on_item_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                           gpointer data) {
  return static_cast<const StatusNotifierItem::Impl*>(data)->property(name);
}

const GDBusInterfaceVTable kItemVTable = {on_item_call, on_item_property, nullptr, {}};

struct HostQuestion {
  StatusNotifierItem::Impl* impl;
  bool then_register;
};

void on_host_answer(GObject* source, GAsyncResult* result, gpointer data) {
  const HostQuestion question = *static_cast<HostQuestion*>(data);
  delete static_cast<HostQuestion*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);  // the item is gone
    return;
  }
  StatusNotifierItem::Impl* impl = question.impl;
  impl->hosted = false;
  if (reply != nullptr) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    impl->hosted = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value) == TRUE;
    g_variant_unref(value);
    g_variant_unref(reply);
  } else {
    g_error_free(error);  // a watcher without the property: no host to count on
  }
  if (question.then_register && !impl->watcher_owner.empty()) impl->register_with_watcher();
}

void on_watcher_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant*,
                       gpointer data) {
  auto* impl = static_cast<StatusNotifierItem::Impl*>(data);
  const std::string_view name(signal);
  if (name == "StatusNotifierHostRegistered") impl->hosted = true;
  if (name == "StatusNotifierHostUnregistered") impl->read_host_then(false);
}

void on_watcher_appeared(GDBusConnection*, const char*, const char* owner, gpointer data) {
  auto* impl = static_cast<StatusNotifierItem::Impl*>(data);
  impl->watcher_owner = owner;
  impl->read_host_then(true);
}

void on_watcher_vanished(GDBusConnection*, const char*, gpointer data) {
  auto* impl = static_cast<StatusNotifierItem::Impl*>(data);
  impl->watcher_owner.clear();
  impl->hosted = false;
}

}  // namespace

void StatusNotifierItem::Impl::read_host_then(bool then_register) {
  if (watcher_owner.empty()) return;
  g_dbus_connection_call(connection, watcher_owner.c_str(), "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties",
                         "Get", g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, pending, on_host_answer,
                         new HostQuestion{this, then_register});
}

namespace {

Error tray_error(GError* error) {
  Error failure{Code::TrayUnavailable, error != nullptr ? error->message : ""};
  if (error != nullptr) {
    g_error_free(error);
  }
  return failure;
}

}  // namespace

std::expected<std::unique_ptr<StatusNotifierItem>, Error> StatusNotifierItem::create(const std::string& app_id,
                                                                                   const TraySpec& tray,
                                                                                   Callbacks callbacks) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    return std::unexpected(tray_error(error));
  }
  auto impl = std::make_unique<Impl>(bus, app_id, bus_name_for(tray.id), tray, std::move(callbacks));
  GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", impl->bus_name.c_str(), 4U /* do not queue */),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (owned == nullptr) {
    return std::unexpected(tray_error(error));
  }
  guint32 answer = 0;
  g_variant_get(owned, "(u)", &answer);
  g_variant_unref(owned);
  if (answer != 1 /* primary owner */) {
    return std::unexpected(Error{Code::TrayUnavailable, "nombre de bus ocupado: " + impl->bus_name});
  }
  impl->owns_name = true;
  if (auto started = impl->menu->start(tray.menu); !started) {
    return std::unexpected(started.error());
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemIntrospection, &error);
  if (node == nullptr) {
    return std::unexpected(tray_error(error));
  }
  impl->registration = g_dbus_connection_register_object(bus, kItemPath, node->interfaces[0], &kItemVTable,
                                                         impl.get(), nullptr, &error);
  g_dbus_node_info_unref(node);
  if (impl->registration == 0) {
    return std::unexpected(tray_error(error));
  }
  impl->host_signal = g_dbus_connection_signal_subscribe(bus, nullptr, kWatcherName, nullptr, "/StatusNotifierWatcher",
                                                         nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_watcher_signal,
                                                         impl.get(), nullptr);
  impl->watch = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                               on_watcher_vanished, impl.get(), nullptr);
  return std::unique_ptr<StatusNotifierItem>(new StatusNotifierItem(std::move(impl)));
}

StatusNotifierItem::StatusNotifierItem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

StatusNotifierItem::~StatusNotifierItem() = default;

void StatusNotifierItem::update(const TrayState& state) {
  const bool menu_changed = state.menu.size() != impl_->state.menu.size() ||
                            !std::equal(state.menu.begin(), state.menu.end(), impl_->state.menu.begin(),
                                        [](const MenuItem& a, const MenuItem& b) {
                                          return a.id == b.id && a.label == b.label && a.enabled == b.enabled;
                                        });
  const bool tooltip_changed = state.tooltip != impl_->state.tooltip;
  impl_->state.tooltip = state.tooltip;
  impl_->state.menu = state.menu;
  if (menu_changed) {
    impl_->menu->set_items(state.menu);
  }
  if (tooltip_changed) {
    impl_->emit("NewToolTip");
    impl_->emit("NewTitle");
  }
}

const std::string& StatusNotifierItem::bus_name() const { return impl_->bus_name; }

bool StatusNotifierItem::hosted() const { return impl_->hosted; }

}  // namespace qv::shell
