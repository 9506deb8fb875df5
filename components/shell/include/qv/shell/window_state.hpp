// qv/shell/window_state.hpp - what a window is asked to be, and what it is.
//
// The shell creates the windows of its configuration when its main loop starts: hidden, centred
// on the screen, at the given size and never smaller than the minimum size, showing a page of the
// application's own origin. Closing a window hides it while a tray icon can bring it back, and
// minimises it otherwise.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>

namespace qv::shell {

struct WindowSpec {
  std::string label = "main";
  std::string title;
  int width = 1280;  // logical pixels
  int height = 800;
  int min_width = 800;
  int min_height = 640;
  // Path of the first page within the application's own origin.
  std::string start_path = "/index.html";
  // What the web view shows before the page paints, 0xRRGGBB: the start page's own background,
  // so the window never flashes another colour while it loads.
  std::uint32_t background_rgb = 0xffffff;
};

// The window as the main thread last saw it.
struct WindowState {
  std::string label;
  std::string title;
  bool visible = false;
  bool minimized = false;
  bool focused = false;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

}  // namespace qv::shell
