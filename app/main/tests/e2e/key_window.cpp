// tests/e2e/key_window.cpp - Xlib: a focused window and the key events it receives.
#include "tests/e2e/key_window.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

namespace qv::app::main::e2e {

// Holds the connection and window behind `KeyWindow`, keeping Xlib out of the header. `open`
// connects, maps the window and focuses it; `next_key` then alternates between draining Xlib's
// queue and sleeping on the connection's socket until a key or the deadline comes.
struct KeyWindow::Impl {
  Display* display = nullptr;
  Window window = 0;
};

std::unique_ptr<KeyWindow> KeyWindow::open() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->display = display;
  const int screen = DefaultScreen(display);
  impl->window = XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, 200, 100, 0,
                                     BlackPixel(display, screen), WhitePixel(display, screen));
  XSelectInput(display, impl->window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  XStoreName(display, impl->window, "qv-key-window");
  // A held key then sends press after press and one release at the end, instead of release and
  // press pairs.
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  XMapRaised(display, impl->window);
  // The X server refuses focus to a window that is not viewable, so the mapping is awaited first.
  for (;;) {
    XEvent event{};
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  auto window = std::unique_ptr<KeyWindow>(new KeyWindow(std::move(impl)));
  window->focus();
  return window;
}

KeyWindow::KeyWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

KeyWindow::~KeyWindow() {
  XDestroyWindow(impl_->display, impl_->window);
  XCloseDisplay(impl_->display);
}

void KeyWindow::focus() {
  XRaiseWindow(impl_->display, impl_->window);
  XSetInputFocus(impl_->display, impl_->window, RevertToParent, CurrentTime);
  // Returns only once the server has handled the focus request.
  XSync(impl_->display, False);
}

std::optional<KeySeen> KeyWindow::next_key(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Events already read into Xlib's queue would not wake `poll`, so the queue is emptied first,
    // even with a limit of zero.
    while (XPending(impl_->display) > 0) {
      XEvent event{};
      XNextEvent(impl_->display, &event);
      if (event.type != KeyPress && event.type != KeyRelease) continue;
      // Index 0 is the unshifted symbol: Shift with "a" still reads "a".
      const KeySym symbol = XLookupKeysym(&event.xkey, 0);
      const char* name = XKeysymToString(symbol);
      return KeySeen{name != nullptr ? name : "", event.type == KeyPress, std::chrono::steady_clock::now()};
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd wait{ConnectionNumber(impl_->display), POLLIN, 0};
    // The result is not needed: after a wake-up, a timeout or a signal the loop looks at the queue
    // and the time left again.
    poll(&wait, 1, static_cast<int>(left.count()));
  }
}

}  // namespace qv::app::main::e2e
