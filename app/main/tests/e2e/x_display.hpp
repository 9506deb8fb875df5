// tests/e2e/x_display.hpp - what the X server says about the agent's windows.
//
// Opens the display named by DISPLAY and listens to the root window's structure events from then
// on, so a test can wait for a top-level window with a given title to be mapped without looking
// again and again, or for its content to be drawn (damage reports). A window's facts are read from
// the server: its map state, its place and size, the minimum size its program asks for, its title
// and its icon's size.
//
// Lives on: the test's thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::app::main::e2e {

struct XWindowFacts {
  bool viewable = false;
  int x = 0;  // upper-left corner, relative to the root window
  int y = 0;
  int width = 0;
  int height = 0;
  int min_width = 0;  // 0 when the program sets no minimum
  int min_height = 0;
  std::string title;  // _NET_WM_NAME
  int icon_width = 0;  // the first image of _NET_WM_ICON; 0 when there is none
  int icon_height = 0;
};

class XDisplay {
 public:
  // Nothing when DISPLAY is unset or the server cannot be reached.
  [[nodiscard]] static std::unique_ptr<XDisplay> open();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  [[nodiscard]] int screen_width() const;
  [[nodiscard]] int screen_height() const;

  // Whether a top-level window with that title has been mapped since the display was opened,
  // even if it was unmapped again, or is viewable now.
  [[nodiscard]] bool ever_mapped(const std::string& title);
  // Waits until a top-level window with that title is viewable; nothing after the deadline.
  [[nodiscard]] std::optional<unsigned long> wait_viewable(const std::string& title,
                                                           std::chrono::milliseconds deadline);
  [[nodiscard]] XWindowFacts facts(unsigned long window);
  // Waits until the window shows more than one colour: its program has drawn its content, not
  // only the background the window is mapped with. Woken by the server's damage reports on the
  // window; false after the deadline.
  [[nodiscard]] bool wait_painted(unsigned long window, std::chrono::milliseconds deadline);

  struct Impl;

 private:
  explicit XDisplay(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Runs a program found on PATH, with this process's environment, and gives its exit status (-1
// when it could not run or was killed).
[[nodiscard]] int run_tool(const std::vector<std::string>& argv);

}  // namespace qv::app::main::e2e
