// tests/e2e/tray_e2e_test.cpp - the GTK shell's tray icon as a desktop panel sees it on D-Bus.
//
// A fake StatusNotifierWatcher stands in for the panel: it receives the item's registration, reads
// its properties and menu, and clicks the icon and a menu item the way a panel does.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include <string>
#include <utility>
#include <vector>

#include "e2e/driven_shell.hpp"
#include "e2e/fake_tray_host.hpp"

namespace qv::shell {
namespace tray_e2e_test {
namespace {

using e2e::Awaited;
using e2e::e2e_config;
using e2e::kPatience;
using e2e::run_driven;
using e2e::settle;

// The window manager's close button, on the GTK main thread: the window gets the delete event a
// real close sends, handled before this returns.
void press_close_button(ShellHost& shell) {
  Awaited<bool> pressed;
  // A null context means the default one, which the GTK main loop runs. Called from another
  // thread, this only queues the callback, so the wait further down is what holds the caller until
  // the close has been handled.
  g_main_context_invoke(
      nullptr,
      [](gpointer data) {
        GList* windows = gtk_window_list_toplevels();
        for (GList* it = windows; it != nullptr; it = it->next) {
          GtkWidget* widget = GTK_WIDGET(it->data);
          const char* title = gtk_window_get_title(GTK_WINDOW(widget));
          // GTK lists every toplevel in the process, so the title picks out the shell's own
          // window. A widget that is not realized has no GdkWindow to put in the event and is
          // passed over.
          if (title == nullptr || std::strcmp(title, e2e::kTitle) != 0 || gtk_widget_get_window(widget) == nullptr) {
            continue;
          }
          GdkEvent* event = gdk_event_new(GDK_DELETE);
          // Freeing the event drops a reference on its window, so the event needs one of its own;
          // without it the widget's GdkWindow would lose a reference it still counts on.
          event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
          event->any.send_event = TRUE;
          // Dispatches synchronously: the window's delete-event handlers have returned by the next
          // line, so the flag set after the loop means the close was really handled.
          gtk_main_do_event(event);
          gdk_event_free(event);
        }
        // Frees the list cells only; the widgets in them belong to GTK.
        g_list_free(windows);
        static_cast<Awaited<bool>*>(data)->set(true);
        return G_SOURCE_REMOVE;
      },
      &pressed);
  EXPECT_TRUE(pressed.wait());
  settle(shell);
}

// The smallest tray the close tests need: one menu entry, no click handlers, and an opaque white
// icon of 16 * 16 * 4 = 1024 bytes, four per pixel.
TraySpec plain_tray() {
  TraySpec tray;
  tray.id = "main";
  tray.tooltip = "Quorvane";
  tray.icon = {16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 255)};
  tray.menu = {{"open", "Abrir", true, ""}};
  return tray;
}

// Closes the shown window with a watcher that has (or lacks) a panel behind it; gives the window
// as the shell then sees it.
std::optional<WindowState> close_with_watcher(bool host_registered) {
  // Declared before the shell, so the watcher is there when the item looks for one and is
  // destroyed after the shell.
  e2e::FakeTrayHost host(host_registered);
  EXPECT_TRUE(host.ready()) << "no session bus (run under dbus-run-session)";
  GtkShell shell(e2e_config(host_registered ? "close-hosted" : "close-unhosted"));
  // An ASSERT in the lambda below returns from that lambda only. This then stays empty, and the
  // callers' ASSERT_TRUE on the result stops the test there.
  std::optional<WindowState> closed;
  run_driven(
      shell,
      [&] {
        // The item registers once it knows whether a host shows it.
        ASSERT_TRUE(host.wait_for_item(kPatience)) << "the item never registered with the watcher";
        ASSERT_TRUE(shell.show_window("main"));
        settle(shell);
        press_close_button(shell);
        // Read only after press_close_button has settled the shell, so it shows the outcome of the
        // close and not the window as it was before.
        closed = shell.window_state("main");
      },
      [&]() -> std::expected<void, std::string> {
        if (auto created = shell.create_tray(plain_tray()); !created) return std::unexpected(created.error().message());
        return {};
      });
  return closed;
}

TEST(TrayE2e, ClosingHidesTheWindowWhileAPanelShowsTheTrayIcon) {
  const std::optional<WindowState> closed = close_with_watcher(true);
  ASSERT_TRUE(closed);
  EXPECT_FALSE(closed->visible);
}

// Xvfb runs no window manager, so the iconify request has no effect here and the window state
// reports the window as it really is: still shown, not hidden.
TEST(TrayE2e, ClosingKeepsTheWindowInTheWindowListWhenNoPanelHostsTrayIcons) {
  const std::optional<WindowState> closed = close_with_watcher(false);
  ASSERT_TRUE(closed);
  EXPECT_TRUE(closed->visible) << "a hidden window could only come back through a second launch";
}

TEST(TrayE2e, TheTrayIconIsAStatusNotifierItemThatReportsLeftClicks) {
  e2e::FakeTrayHost host;
  ASSERT_TRUE(host.ready()) << "no session bus (run under dbus-run-session)";
  GtkShell shell(e2e_config("tray"));
  Awaited<TrayClick> left;
  Awaited<TrayClick> right;
  Awaited<std::string> chosen;
  TraySpec tray;
  tray.id = "main";
  tray.tooltip = "Quorvane";
  // 44 * 44 * 4 = 7744 zero bytes, then a first pixel of R 255, G 0, B 0, A 128. Its four
  // different roles make a swapped channel order or a lost alpha visible in the pixmap check
  // below.
  tray.icon = {44, 44, std::vector<std::uint8_t>(44 * 44 * 4, 0)};
  tray.icon.rgba[0] = 255;
  tray.icon.rgba[3] = 128;
  tray.menu = {{"open", "Abrir", true, ""}, {"quit", "Salir", true, ""}};
  tray.on_menu_item = [&](std::string_view item) { chosen.set(std::string(item)); };
  // Any button other than the left one lands in the second slot, so a ContextMenu call must reach
  // it without touching the first.
  tray.on_icon_click = [&](const TrayClick& click) {
    (click.button == MouseButton::Left ? left : right).set(click);
  };
  // Reads the menu as a panel does and gives its revision with the labels of its top-level
  // entries, or revision 0 and no labels when the call fails.
  const auto labels = [&](const std::string& item) {
    std::vector<std::string> found;
    // Parent 0 is the menu's root, depth -1 asks for all levels, and an empty name list asks for
    // all properties.
    GVariant* layout = host.call(item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (layout == nullptr) {
      return std::make_pair(0U, found);
    }
    guint32 revision = 0;
    GVariant* root = nullptr;
    // The reply holds the revision and the root node, itself an id, a property map and an array of
    // children. The @ format hands out a new reference, released at the end.
    g_variant_get(layout, "(u@(ia{sv}av))", &revision, &root);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      // Children travel as variants inside an array, so each takes two steps to unwrap: the array
      // element, then the node boxed in it. Index 1 of that node is its property map.
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      GVariant* props = g_variant_get_child_value(child, 1);
      const char* label = nullptr;
      // The label is borrowed from the property map, so it is copied into the vector before the
      // map is released. Entries without a label are left out.
      if (g_variant_lookup(props, "label", "&s", &label)) {
        found.emplace_back(label);
      }
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(layout);
    return std::make_pair(revision, found);
  };

  run_driven(
      shell,
      [&] {
        const auto item = host.wait_for_item(kPatience);
        ASSERT_TRUE(item) << "the item never registered with the watcher";
        // The bus name carries the process id and the tray's id; process 1234 would register
        // org.kde.StatusNotifierItem-1234-main.
        EXPECT_EQ(*item, "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-main");

        GVariant* tooltip = host.property(*item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ToolTip");
        ASSERT_NE(tooltip, nullptr);
        const char* title = nullptr;
        // The tooltip is a tuple of icon name, icon pixmaps, title and text, so the title is at
        // index 2. The string is borrowed from the tuple, which is why the release comes after the
        // check.
        g_variant_get_child(tooltip, 2, "&s", &title);
        EXPECT_STREQ(title, "Quorvane");
        g_variant_unref(tooltip);

        GVariant* pixmaps = host.property(*item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "IconPixmap");
        ASSERT_NE(pixmaps, nullptr);
        ASSERT_EQ(g_variant_n_children(pixmaps), 1U);
        gint32 width = 0;
        gint32 height = 0;
        GVariant* bytes = nullptr;
        g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
        gsize size = 0;
        const auto* argb = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
        EXPECT_EQ(width, 44);
        EXPECT_EQ(height, 44);
        // Must stop the test on a mismatch, because the next check reads four bytes through the
        // pointer.
        ASSERT_EQ(size, 44U * 44U * 4U);
        // StatusNotifierItem pixmaps are ARGB in network byte order, so the RGBA pixel 255, 0, 0,
        // 128 arrives as 128, 255, 0, 0. Red stays 255: a premultiplied pixel would show 128
        // there.
        EXPECT_EQ(std::vector<int>(argb, argb + 4), (std::vector<int>{128, 255, 0, 0}));
        g_variant_unref(bytes);
        g_variant_unref(pixmaps);

        GVariant* is_menu = host.property(*item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ItemIsMenu");
        ASSERT_NE(is_menu, nullptr);
        // When this is true, a panel opens the menu on a left click instead of calling Activate,
        // and the click handler would never run.
        EXPECT_FALSE(g_variant_get_boolean(is_menu));
        g_variant_unref(is_menu);

        GVariant* done = host.call(*item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                                   g_variant_new("(ii)", 10, 20));
        ASSERT_NE(done, nullptr);
        g_variant_unref(done);
        const auto click = left.wait();
        ASSERT_TRUE(click);
        EXPECT_EQ(std::make_pair(click->x, click->y), std::make_pair(10, 20));
        done = host.call(*item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu",
                         g_variant_new("(ii)", 1, 2));
        g_variant_unref(done);
        EXPECT_TRUE(right.wait());

        const auto [first_revision, first_labels] = labels(*item);
        EXPECT_EQ(first_labels, (std::vector<std::string>{"Abrir", "Salir"}));
        // The arguments are entry id, event name, event data and timestamp. Id 2 has to lead to
        // the second entry, so the handler receives the entry's own id, "quit", and not the
        // number.
        done = host.call(*item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", 2, "clicked", g_variant_new_int32(0), 0U));
        ASSERT_NE(done, nullptr);
        g_variant_unref(done);
        EXPECT_EQ(chosen.wait(), "quit");

        ASSERT_TRUE(shell.set_tray_menu("main", {{"open", "Open", true, ""}, {"quit", "Quit", true, ""}}));
        settle(shell);
        const auto [second_revision, second_labels] = labels(*item);
        // Panels compare revisions to learn that a layout they hold is stale, so a new menu must
        // raise the number as well as change the labels.
        EXPECT_GT(second_revision, first_revision);
        EXPECT_EQ(second_labels, (std::vector<std::string>{"Open", "Quit"}));
      },
      [&]() -> std::expected<void, std::string> {
        // The specification is moved into the shell together with its handlers, which refer to the
        // locals above; those outlive the run.
        if (auto created = shell.create_tray(std::move(tray)); !created) {
          return std::unexpected(created.error().message());
        }
        return {};
      });
}

}  // namespace
}  // namespace tray_e2e_test
}  // namespace qv::shell
