// tests/e2e/x_display.cpp - Xlib: the root's structure events, window attributes and properties.
#include "tests/e2e/x_display.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

extern char** environ;

namespace qv::app::main::e2e {

struct XDisplay::Impl {
  Display* display = nullptr;
  Window root = 0;
  Atom net_wm_name = 0;
  Atom net_wm_icon = 0;
  Atom utf8_string = 0;
  int damage_event = 0;  // the damage extension's first event code; 0 until a paint is awaited
  std::vector<Window> mapped;
  std::size_t damage_reports = 0;

  std::string title(Window window) const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8_string, &type, &format, &count,
                           &after, &data) != Success ||
        data == nullptr) {
      return {};
    }
    std::string text(reinterpret_cast<const char*>(data), count);
    XFree(data);
    return text;
  }

  bool viewable(Window window) const {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
  }

  // Reads the events that have arrived, keeping the windows that were mapped; damage reports are
  // counted for `wait_painted`.
  void drain() {
    while (XPending(display) > 0) {
      XEvent event{};
      XNextEvent(display, &event);
      if (event.type == MapNotify) {
        mapped.push_back(event.xmap.window);
      } else if (damage_event != 0 && event.type == damage_event + XDamageNotify) {
        ++damage_reports;
      }
    }
  }

  std::optional<Window> find_viewable(const std::string& wanted) const {
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &root_return, &parent, &children, &count) == 0) return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
      if (viewable(children[i]) && title(children[i]) == wanted) found = children[i];
    }
    if (children != nullptr) XFree(children);
    return found;
  }
};

namespace {

// A window can go away between two requests about it; the request then fails and the default
// handler would end the test process.
int ignore_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

XDisplay::XDisplay(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

XDisplay::~XDisplay() { XCloseDisplay(impl_->display); }

std::unique_ptr<XDisplay> XDisplay::open() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  XSetErrorHandler(ignore_error);
  auto impl = std::make_unique<Impl>();
  impl->display = display;
  impl->root = DefaultRootWindow(display);
  impl->net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  impl->net_wm_icon = XInternAtom(display, "_NET_WM_ICON", False);
  impl->utf8_string = XInternAtom(display, "UTF8_STRING", False);
  XSelectInput(display, impl->root, SubstructureNotifyMask);
  XSync(display, False);
  return std::unique_ptr<XDisplay>(new XDisplay(std::move(impl)));
}

int XDisplay::screen_width() const { return DisplayWidth(impl_->display, DefaultScreen(impl_->display)); }

int XDisplay::screen_height() const { return DisplayHeight(impl_->display, DefaultScreen(impl_->display)); }

bool XDisplay::ever_mapped(const std::string& title) {
  XSync(impl_->display, False);
  impl_->drain();
  return impl_->find_viewable(title) ||
         std::ranges::any_of(impl_->mapped, [&](Window window) { return impl_->title(window) == title; });
}

std::optional<unsigned long> XDisplay::wait_viewable(const std::string& title, std::chrono::milliseconds deadline) {
  using Clock = std::chrono::steady_clock;  // the wait's deadline
  const Clock::time_point end = Clock::now() + deadline;
  XSync(impl_->display, False);
  if (auto now = impl_->find_viewable(title)) return now;
  while (true) {
    const std::size_t seen = impl_->mapped.size();
    impl_->drain();
    for (std::size_t i = seen; i < impl_->mapped.size(); ++i) {
      const Window window = impl_->mapped[i];
      if (impl_->viewable(window) && impl_->title(window) == title) return window;
    }
    // The requests above may have queued events already; the socket shows only newer ones.
    if (XPending(impl_->display) > 0) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd descriptor{ConnectionNumber(impl_->display), POLLIN, 0};
    if (::poll(&descriptor, 1, static_cast<int>(left)) <= 0) return std::nullopt;
  }
}

namespace {

// More than one colour on a grid of points across the window.
bool several_colours(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.width <= 0 || attributes.height <= 0) {
    return false;
  }
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const unsigned long first = XGetPixel(image, 0, 0);
  bool different = false;
  for (int y = 0; y < attributes.height && !different; y += 8) {
    for (int x = 0; x < attributes.width && !different; x += 8) {
      different = XGetPixel(image, x, y) != first;
    }
  }
  XDestroyImage(image);
  return different;
}

}  // namespace

bool XDisplay::wait_painted(unsigned long window, std::chrono::milliseconds deadline) {
  using Clock = std::chrono::steady_clock;  // the wait's deadline
  Display* display = impl_->display;
  int damage_error = 0;
  if (XDamageQueryExtension(display, &impl_->damage_event, &damage_error) == 0) return false;
  const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
  const Clock::time_point end = Clock::now() + deadline;
  bool painted = several_colours(display, window);
  while (!painted) {
    const std::size_t reports = impl_->damage_reports;
    impl_->drain();
    if (impl_->damage_reports != reports) {
      XDamageSubtract(display, damage, None, None);
      painted = several_colours(display, window);
      continue;
    }
    if (XPending(display) > 0) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
    if (::poll(&descriptor, 1, static_cast<int>(left)) <= 0) break;
  }
  XDamageDestroy(display, damage);
  XSync(display, False);
  return painted;
}

XWindowFacts XDisplay::facts(unsigned long window) {
  XWindowFacts facts;
  Display* display = impl_->display;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return facts;
  facts.viewable = attributes.map_state == IsViewable;
  facts.width = attributes.width;
  facts.height = attributes.height;
  Window child = 0;
  XTranslateCoordinates(display, window, impl_->root, 0, 0, &facts.x, &facts.y, &child);
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(display, window, &hints, &supplied) != 0 && (hints.flags & PMinSize) != 0) {
    facts.min_width = hints.min_width;
    facts.min_height = hints.min_height;
  }
  facts.title = impl_->title(window);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, impl_->net_wm_icon, 0, 2, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    if (format == 32 && count == 2) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);  // format 32 arrives as longs
      facts.icon_width = static_cast<int>(values[0]);
      facts.icon_height = static_cast<int>(values[1]);
    }
    XFree(data);
  }
  return facts;
}

int run_tool(const std::vector<std::string>& argv) {
  std::vector<std::string> copies = argv;
  std::vector<char*> args;
  for (std::string& arg : copies) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args.front(), nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace qv::app::main::e2e
