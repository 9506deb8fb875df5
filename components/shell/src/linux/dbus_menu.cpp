// qv/shell/dbus_menu.cpp - com.canonical.dbusmenu over GDBus.
#include "linux/dbus_menu.hpp"

#include <string_view>
#include <utility>

namespace qv::shell {
namespace {

// Exports a flat menu on the session bus and reports clicks on its entries. `start` stores the
// items and registers the object; GDBus then passes calls and property reads through two free
// functions to `method_call` and `property`. Replies are built from `items_` on request, so
// `set_items` only has to swap the list, raise the revision and announce it. Ids on the bus are
// positions: 0 is the root and n is `items_[n - 1]`.
constexpr const char* kInterface = "com.canonical.dbusmenu";

// GDBus checks the arguments of incoming calls against these signatures before dispatching them.
// The format strings in `method_call` rely on that, so a type changed here must be changed there
// too.
constexpr const char* kMenuIntrospection = R"XML(
<node>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
  </interface>
</node>
)XML";

void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer data) {
  static_cast<DbusMenu*>(data)->method_call(method, parameters, invocation);
}

GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                          gpointer data) {
  return static_cast<const DbusMenu*>(data)->property(name);
}

// There is no setter because the declared properties are all read-only.
const GDBusInterfaceVTable kVTable = {on_method_call, on_get_property, nullptr, {}};

}  // namespace

// Only stores its arguments; nothing is visible on the bus until `start` succeeds.
DbusMenu::DbusMenu(GDBusConnection* connection, std::string object_path, Clicked clicked)
    : connection_(connection), path_(std::move(object_path)), clicked_(std::move(clicked)) {}

DbusMenu::~DbusMenu() {
  // Zero means that nothing was registered. Otherwise the object has to be withdrawn, since GDBus
  // holds a raw pointer to it.
  if (registration_ != 0) {
    g_dbus_connection_unregister_object(connection_, registration_);
  }
}

std::expected<void, Error> DbusMenu::start(std::vector<MenuItem> items) {
  // Stored before registration, so that the first layout request already finds the entries.
  items_ = std::move(items);
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kMenuIntrospection, &error);
  if (node == nullptr) {
    Error failure{Code::TrayUnavailable, error->message};
    g_error_free(error);
    return std::unexpected(failure);
  }
  // `this` becomes the callback data, so the object must stay at the same address while
  // registered. Index 0 is the one interface declared in the XML.
  registration_ = g_dbus_connection_register_object(connection_, path_.c_str(), node->interfaces[0], &kVTable, this,
                                                    nullptr, &error);
  // The registration keeps its own reference to the interface description, so the node can go
  // whether or not registering worked.
  g_dbus_node_info_unref(node);
  if (registration_ == 0) {
    Error failure{Code::TrayUnavailable, error->message};
    g_error_free(error);
    return std::unexpected(failure);
  }
  return {};
}

void DbusMenu::set_items(std::vector<MenuItem> items) {
  items_ = std::move(items);
  // Raised before the signal goes out, so the announced revision equals the one `GetLayout`
  // returns. Parent 0 in the signal marks the whole menu as changed.
  ++revision_;
  g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), kInterface, "LayoutUpdated",
                                g_variant_new("(ui)", revision_, 0), nullptr);
}

// Expects an id from 0 to `items_.size()`; callers check it, as the index is not tested here. Id 3
// reads `items_[2]`. The result is a floating reference that the enclosing variant takes over.
GVariant* DbusMenu::item_properties(int id) const {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  if (id == 0) {
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
  } else {
    const MenuItem& item = items_[static_cast<std::size_t>(id - 1)];
    g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(item.label.c_str()));
    g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(item.enabled));
    g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&props);
}

// Builds id, properties and children. Only the root has children: with two items, node 0 contains
// nodes 1 and 2, whose own child lists are empty. This also bounds the recursion to one step.
GVariant* DbusMenu::layout_node(int id) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (id == 0) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      g_variant_builder_add(&children, "v", layout_node(static_cast<int>(i + 1)));
    }
  }
  return g_variant_new("(i@a{sv}av)", id, item_properties(id), &children);
}

// Ignores the root, ids out of range and disabled entries. With two items, id 2 passes on the
// string id of `items_[1]`, while ids 0 and 3 do nothing.
void DbusMenu::clicked(int id) const {
  if (id >= 1 && static_cast<std::size_t>(id) <= items_.size() && items_[static_cast<std::size_t>(id - 1)].enabled &&
      clicked_) {
    clicked_(items_[static_cast<std::size_t>(id - 1)].id);
  }
}

// Each path must answer the invocation exactly once, because the return functions take ownership
// of it. That is why every branch returns right after its reply.
void DbusMenu::method_call(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  const std::string_view name(method);
  // The upper bound is inclusive because ids are one above the index; 0, the root, is known even
  // when the menu is empty.
  const auto known = [&](int id) { return id >= 0 && static_cast<std::size_t>(id) <= items_.size(); };
  if (name == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = 0;
    g_variant_get(parameters, "(ii^a&s)", &parent, &depth, nullptr);
    if (!known(parent)) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error", "unknown id");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", revision_, layout_node(parent)));
    return;
  }
  if (name == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    g_variant_get(parameters, "(ai^a&s)", &ids, nullptr);
    GVariantBuilder result;
    g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id = 0;
    bool any = false;
    while (g_variant_iter_loop(ids, "i", &id)) {
      any = true;
      // Unknown ids are left out of the reply instead of failing the whole call.
      if (known(id)) {
        g_variant_builder_add(&result, "(i@a{sv})", id, item_properties(id));
      }
    }
    g_variant_iter_free(ids);
    // `any` records whether the request listed ids, not whether they were known. With two items,
    // an empty request returns ids 0, 1 and 2, while a request for id 9 alone returns an empty
    // list.
    if (!any) {
      for (int all = 0; known(all); ++all) {
        g_variant_builder_add(&result, "(i@a{sv})", all, item_properties(all));
      }
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &result));
    return;
  }
  if (name == "GetProperty") {
    gint32 id = 0;
    const char* property_name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property_name);
    GVariant* props = known(id) ? item_properties(id) : nullptr;
    // The lookup returns a reference of its own, so `value` survives the release of `props` below.
    GVariant* value = props != nullptr ? g_variant_lookup_value(props, property_name, nullptr) : nullptr;
    if (props != nullptr) {
      // `props` is still floating here; sinking it first turns that into a normal reference, which
      // the unref then frees.
      g_variant_unref(g_variant_ref_sink(props));
    }
    // Covers both an unknown id and a name the entry does not have.
    if (value == nullptr) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error", "unknown property");
      return;
    }
    // `value` is not floating, so the reply adds a reference and ours is dropped afterwards.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
    return;
  }
  if (name == "Event") {
    gint32 id = 0;
    const char* event = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    // Other event names are acknowledged without any action.
    if (std::string_view(event) == "clicked") {
      clicked(id);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  if (name == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const char* event = nullptr;
    GVariant* data = nullptr;
    guint32 timestamp = 0;
    // The loop function releases `data` from the previous step, and again at the end. Leaving the
    // loop early would require freeing it by hand.
    while (g_variant_iter_loop(events, "(i&svu)", &id, &event, &data, &timestamp)) {
      // An unknown id is reported and the remaining events are still handled. With two enabled
      // items, clicks on 1, 9 and 2 trigger both entries and return [9]. A disabled entry is
      // known, so it is not reported.
      if (!known(id)) {
        g_variant_builder_add(&errors, "i", id);
      } else if (std::string_view(event) == "clicked") {
        clicked(id);
      }
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    return;
  }
  if (name == "AboutToShow") {
    // No update is requested here, because `set_items` announces changes by signal.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    return;
  }
  if (name == "AboutToShowGroup") {
    // Both arrays are empty, so their element type has to be given explicitly.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                                                    g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    return;
  }
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
}

// Returns a new value for GDBus to take over. The names and types must match the properties
// declared in the XML.
GVariant* DbusMenu::property(const char* name) const {
  const std::string_view property(name);
  if (property == "Version") {
    return g_variant_new_uint32(3);
  }
  if (property == "TextDirection") {
    return g_variant_new_string("ltr");
  }
  if (property == "Status") {
    return g_variant_new_string("normal");
  }
  if (property == "IconThemePath") {
    return g_variant_new_strv(nullptr, 0);
  }
  return nullptr;
}

}  // namespace qv::shell
