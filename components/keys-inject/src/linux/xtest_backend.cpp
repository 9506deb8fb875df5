// linux/xtest_backend.cpp - keyboard and mouse input through X11 and XTest.
#include "qv/keys_inject/xtest_backend.hpp"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "qv/text/utf8.hpp"

// Last: Xlib defines macros (None, True, Status, ...) that other headers must not see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qv::keys_inject {
namespace {

// By key code (key.hpp order); 0 where X has no keysym.
constexpr std::array<KeySym, kKeyCount> kKeysyms = {
    XK_a, XK_b, XK_c, XK_d, XK_e, XK_f, XK_g, XK_h, XK_i, XK_j, XK_k, XK_l, XK_m, XK_n, XK_o, XK_p, XK_q, XK_r,
    XK_s, XK_t, XK_u, XK_v, XK_w, XK_x, XK_y, XK_z,
    XK_0, XK_1, XK_2, XK_3, XK_4, XK_5, XK_6, XK_7, XK_8, XK_9,
    XK_F1, XK_F2, XK_F3, XK_F4, XK_F5, XK_F6, XK_F7, XK_F8, XK_F9, XK_F10, XK_F11, XK_F12,
    XK_F13, XK_F14, XK_F15, XK_F16, XK_F17, XK_F18, XK_F19, XK_F20, XK_F21, XK_F22, XK_F23, XK_F24,
    XK_Return, XK_Escape, XK_space, XK_Tab, XK_BackSpace, XK_Delete, XK_Insert, XK_Home, XK_End, XK_Prior, XK_Next,
    XK_Up, XK_Down, XK_Left, XK_Right,
    XK_Shift_L, XK_Control_L, XK_Alt_L, XK_Super_L, XK_Shift_R, XK_Control_R, XK_Alt_R, XK_Super_R,
    XK_Caps_Lock, XK_Num_Lock,
    XK_KP_0, XK_KP_1, XK_KP_2, XK_KP_3, XK_KP_4, XK_KP_5, XK_KP_6, XK_KP_7, XK_KP_8, XK_KP_9,
    XK_KP_Add, XK_KP_Subtract, XK_KP_Multiply, XK_KP_Divide, XK_KP_Decimal, XK_KP_Enter,
    XK_minus, XK_equal, XK_bracketleft, XK_bracketright, XK_backslash, XK_semicolon, XK_apostrophe, XK_comma,
    XK_period, XK_slash, XK_grave,
    XK_Print, XK_Scroll_Lock, XK_Pause,
    0x1008FF13 /* XF86AudioRaiseVolume */, 0x1008FF11 /* XF86AudioLowerVolume */, 0x1008FF12 /* XF86AudioMute */,
    0x1008FF14 /* XF86AudioPlay */, 0x1008FF17 /* XF86AudioNext */, 0x1008FF16 /* XF86AudioPrev */,
};

KeySym keysym_of_scalar(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
  return 0x01000000 | c;
}

BackendError no_permission() { return {BackendErrorKind::PermissionDenied, std::string(kXTestHint)}; }

class XTestBackend final : public InputBackend {
 public:
  explicit XTestBackend(Display* display) : display_(display) {
    if (display_ == nullptr) return;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    xtest_ = XTestQueryExtension(display_, &event_base, &error_base, &major, &minor) != 0;
    XDisplayKeycodes(display_, &min_keycode_, &max_keycode_);
    int per_code = 0;
    KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(min_keycode_), max_keycode_ - min_keycode_ + 1,
                                      &per_code);
    for (int code = min_keycode_; code <= max_keycode_ && map != nullptr; ++code) {
      bool empty = true;
      for (int i = 0; i < per_code; ++i) {
        empty = empty && map[(code - min_keycode_) * per_code + i] == NoSymbol;
      }
      if (empty) spare_.push_back(static_cast<KeyCode>(code));
    }
    if (map != nullptr) XFree(map);
  }
  XTestBackend(const XTestBackend&) = delete;
  XTestBackend& operator=(const XTestBackend&) = delete;
  ~XTestBackend() override {
    if (display_ == nullptr) return;
    for (std::size_t i = 0; i < spare_.size() && i < used_; ++i) set_keysym(spare_[i], NoSymbol);
    XSync(display_, False);
    XCloseDisplay(display_);
  }

  std::expected<void, BackendError> post_key(Key key, bool down) override {
    if (!usable()) return std::unexpected(no_permission());
    const KeySym sym = kKeysyms[key_code(key)];
    const auto code = keycode_for(sym);
    if (!code) return std::unexpected(BackendError{BackendErrorKind::UnsupportedKey, std::string(key_name(key))});
    XTestFakeKeyEvent(display_, *code, down ? True : False, CurrentTime);
    XSync(display_, False);
    return {};
  }

  std::expected<void, BackendError> post_mouse_button(MouseButton button, bool down) override {
    if (!usable()) return std::unexpected(no_permission());
    const unsigned number = button == MouseButton::Left ? 1 : button == MouseButton::Right ? 3 : 2;
    XTestFakeButtonEvent(display_, number, down ? True : False, CurrentTime);
    XSync(display_, False);
    return {};
  }

  std::expected<void, BackendError> post_mouse_move(std::int32_t x, std::int32_t y, bool relative) override {
    if (!usable()) return std::unexpected(no_permission());
    if (relative) {
      XTestFakeRelativeMotionEvent(display_, x, y, CurrentTime);
    } else {
      XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    }
    XSync(display_, False);
    return {};
  }

  std::expected<void, BackendError> type_text(std::string_view text) override {
    if (!usable()) return std::unexpected(no_permission());
    for (char32_t c : text::code_points(text)) {
      // A character goes on a spare keycode of its own, on every level, so no modifier changes it.
      const auto code = spare_for(keysym_of_scalar(c));
      if (!code) return std::unexpected(BackendError{BackendErrorKind::Os, "XChangeKeyboardMapping"});
      XTestFakeKeyEvent(display_, *code, True, CurrentTime);
      XTestFakeKeyEvent(display_, *code, False, CurrentTime);
    }
    XSync(display_, False);
    return {};
  }

  std::optional<FrontApp> frontmost_app() override {
    if (display_ == nullptr) return std::nullopt;
    const Window root = DefaultRootWindow(display_);
    const auto active = property(root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!active || active->size() < sizeof(long)) return std::nullopt;
    long window_id = 0;
    std::memcpy(&window_id, active->data(), sizeof window_id);
    const auto window = static_cast<Window>(window_id);
    if (window == None) return std::nullopt;
    const auto pid = property(window, "_NET_WM_PID", XA_CARDINAL);
    if (!pid || pid->size() < sizeof(long)) return std::nullopt;
    long pid_value = 0;
    std::memcpy(&pid_value, pid->data(), sizeof pid_value);
    const std::string name = executable_name(pid_value);
    if (name.empty()) return std::nullopt;
    FrontApp app{name, std::nullopt, std::nullopt};
    if (auto title = property(window, "_NET_WM_NAME", XInternAtom(display_, "UTF8_STRING", False))) {
      app.title = text::to_utf8_lossy(*title);
    }
    return app;
  }

  std::expected<void, std::string> accessibility_trusted() override {
    if (!usable()) return std::unexpected(std::string(kXTestHint));
    return {};
  }

 private:
  [[nodiscard]] bool usable() const { return display_ != nullptr && xtest_; }

  void set_keysym(KeyCode code, KeySym sym) {
    std::array<KeySym, 4> syms = {sym, sym, sym, sym};
    XChangeKeyboardMapping(display_, code, static_cast<int>(syms.size()), syms.data(), 1);
  }

  std::optional<KeyCode> keycode_for(KeySym sym) {
    if (sym == 0) return std::nullopt;
    if (const KeyCode code = XKeysymToKeycode(display_, sym); code != 0) return code;
    return spare_for(sym);
  }

  // The spare keycode holding `sym`, mapping the next spare one (round robin) when none does.
  std::optional<KeyCode> spare_for(KeySym sym) {
    for (std::size_t i = 0; i < used_ && i < spare_.size(); ++i) {
      if (spare_syms_[i] == sym) return spare_[i];
    }
    if (spare_.empty()) return std::nullopt;
    const std::size_t slot = next_spare_ % spare_.size();
    next_spare_ += 1;
    used_ = std::max(used_, slot + 1);
    spare_syms_.resize(spare_.size(), NoSymbol);
    spare_syms_[slot] = sym;
    set_keysym(spare_[slot], sym);
    XSync(display_, False);
    return spare_[slot];
  }

  std::optional<std::string> property(Window window, const char* name, Atom type) {
    const Atom atom = XInternAtom(display_, name, True);
    if (atom == None) return std::nullopt;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, atom, 0, 1024, False, type, &actual, &format, &count, &after, &data) !=
            Success ||
        data == nullptr) {
      return std::nullopt;
    }
    // Format 32 items are longs in Xlib's memory; 8 are bytes.
    const std::size_t bytes = format == 32 ? count * sizeof(long) : format == 16 ? count * 2 : count;
    std::string out(reinterpret_cast<const char*>(data), bytes);
    XFree(data);
    if (actual != type) return std::nullopt;
    return out;
  }

  static std::string executable_name(long pid) {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (!error) return exe.filename().string();
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
  }

  Display* display_;
  bool xtest_ = false;
  int min_keycode_ = 8;
  int max_keycode_ = 255;
  std::vector<KeyCode> spare_;
  std::vector<KeySym> spare_syms_;
  std::size_t next_spare_ = 0;
  std::size_t used_ = 0;
};

}  // namespace

std::unique_ptr<InputBackend> new_input_backend(std::string_view display_name) {
  const std::string name(display_name);
  return std::make_unique<XTestBackend>(XOpenDisplay(name.empty() ? nullptr : name.c_str()));
}

}  // namespace qv::keys_inject
