// qv/shell/main_window.hpp - one application window: a GtkWindow holding the web view.
//
// The window is created hidden, centred, at its size and with its minimum size, carries the
// configuration's window icon, and loads its start page from the application's own origin. The web view runs the page script (top frame of
// the own origin only) and links the page to the shell through a page channel: a page message is
// accepted only with the window's token and only while the view shows the own origin; messages to
// the page are evaluated in it on the main thread. Closing the window asks the host, which hides
// it. Size, minimised and focus changes are reported to the host.
//
// Lives on: the GTK main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend.hpp"

extern "C" {
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GtkWindow GtkWindow;
}

namespace qv::shell {

struct WindowShortcut {
  std::string accelerator;  // GTK form, "<Control>q"
  std::function<void()> activate;
};

class MainWindow {
 public:
  MainWindow(FrontendHost& host, WebKitWebContext* context, const WindowSpec& layout, std::string token);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void show();
  void hide();
  void unminimize();
  void minimize();
  void focus();
  void set_title(const std::string& title);
  // Replaces the window's keyboard shortcuts.
  void set_shortcuts(std::vector<WindowShortcut> shortcuts);
  [[nodiscard]] GtkWindow* gtk_window() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace qv::shell
