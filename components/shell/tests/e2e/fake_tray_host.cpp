// tests/e2e/fake_tray_host.cpp - the watcher object on a private connection and thread.
#include "e2e/fake_tray_host.hpp"

#include <string_view>

namespace qv::shell::e2e {
namespace {

constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" name="service" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" name="service" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>
)XML";

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer data) {
  if (std::string_view(method) == "RegisterStatusNotifierItem") {
    const char* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    static_cast<FakeTrayHost*>(data)->registered(service);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                      gpointer data) {
  const std::string_view property(name);
  if (property == "RegisteredStatusNotifierItems") return g_variant_new_strv(nullptr, 0);
  if (property == "IsStatusNotifierHostRegistered") {
    return g_variant_new_boolean(static_cast<FakeTrayHost*>(data)->host_registered() ? TRUE : FALSE);
  }
  return g_variant_new_int32(0);
}

const GDBusInterfaceVTable kVTable = {on_call, on_property, nullptr, {}};

}  // namespace

FakeTrayHost::FakeTrayHost(bool host_registered) : host_registered_(host_registered) {
  thread_ = std::thread([this] { serve(); });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return started_; });
}

FakeTrayHost::~FakeTrayHost() {
  if (loop_ != nullptr) {
    // Queued on the host's own context, so it also ends a loop that has not started yet.
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
  }
  thread_.join();
}

void FakeTrayHost::serve() {
  context_ = g_main_context_new();
  g_main_context_push_thread_default(context_);
  char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address != nullptr) {
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
  }
  bool ok = false;
  if (connection_ != nullptr) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    const unsigned id = g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", node->interfaces[0],
                                                          &kVTable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4U), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    guint32 answer = 0;
    if (owned != nullptr) {
      g_variant_get(owned, "(u)", &answer);
      g_variant_unref(owned);
    }
    ok = id != 0 && answer == 1;
    loop_ = g_main_loop_new(context_, FALSE);
  }
  {
    std::lock_guard lock(mutex_);
    ready_ = ok;
    started_ = true;
  }
  changed_.notify_all();
  if (loop_ != nullptr) {
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
  }
  if (connection_ != nullptr) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

void FakeTrayHost::registered(const std::string& service) {
  {
    std::lock_guard lock(mutex_);
    items_.push_back(service);
  }
  changed_.notify_all();
}

std::optional<std::string> FakeTrayHost::wait_for_item(std::chrono::seconds timeout) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, timeout, [&] { return !items_.empty(); })) {
    return std::nullopt;
  }
  return items_.front();
}

GVariant* FakeTrayHost::call(const std::string& destination, const char* path, const char* interface,
                             const char* method, GVariant* parameters, std::string* error) {
  GError* failure = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(connection_, destination.c_str(), path, interface, method, parameters,
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &failure);
  if (reply == nullptr && failure != nullptr) {
    if (error != nullptr) {
      *error = failure->message;
    }
    g_error_free(failure);
  }
  return reply;
}

GVariant* FakeTrayHost::property(const std::string& destination, const char* path, const char* interface,
                                 const char* name) {
  GVariant* reply = call(destination, path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", interface, name));
  if (reply == nullptr) {
    return nullptr;
  }
  GVariant* boxed = nullptr;
  g_variant_get(reply, "(v)", &boxed);
  g_variant_unref(reply);
  return boxed;
}

}  // namespace qv::shell::e2e
