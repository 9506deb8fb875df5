// Tests of the XTest backend on a real X server (run under xvfb-run): the test opens its own
// window, makes it the active one, and reads back the key, button and motion events that arrive.
#include "qv/keys_inject/xtest_backend.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "qv/keys_inject/input_job.hpp"

// Last: Xlib's macros must not reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace qv::keys_inject {
namespace xtest_backend_test {
namespace {

// Holds a non-ASCII letter on purpose: it checks that the title survives as UTF-8, and its byte
// length is greater than its character count.
const char* kTitle = "Juego de prueba ñ";

// Each test gets a fresh window and backend. The test listens on its own X connection while the
// backend gets no handle to it, so what arrives here has passed through the server.
class XTestBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    // A failed ASSERT in SetUp skips the test body, but TearDown still runs, which is why it
    // checks for null.
    ASSERT_NE(display_, nullptr) << "run under xvfb-run";
    const Window root = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root, 0, 0, 600, 400, 0, 0, 0);
    // Key releases are not selected, so only presses show up in the tests. StructureNotifyMask has
    // to be set before the window is mapped, or the wait for MapNotify below would never end.
    XSelectInput(display_, window_,
                 KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask);
    // Xlib reads format 32 properties as an array of long, even where long has 64 bits, so the pid
    // is widened first.
    const long pid = getpid();
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kTitle), static_cast<int>(std::strlen(kTitle)));
    // The test sets the active window on the root itself, so it needs no window manager to do it.
    const long active = static_cast<long>(window_);
    XChangeProperty(display_, root, XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&active), 1);
    XMapWindow(display_, window_);
    XEvent event;
    // Focus may only go to a viewable window; setting it before the mapping is done gives a
    // BadMatch error.
    do {
      XNextEvent(display_, &event);
    } while (event.type != MapNotify);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    // Makes the server process the requests above before the backend looks at the window from its
    // side.
    XSync(display_, False);
    backend_ = new_input_backend();
    ASSERT_TRUE(backend_->accessibility_trusted().has_value());
    // Discards events left over from the setup, so that each test sees only what it caused.
    drain();
  }
  void TearDown() override {
    backend_.reset();
    // Closing the connection also destroys the window.
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  // Every event the server sent us so far (the backend syncs after each post).
  std::vector<XEvent> drain() {
    // The round trip brings in the events the server has already generated; False keeps them in
    // the queue.
    XSync(display_, False);
    std::vector<XEvent> out;
    // XNextEvent blocks on an empty queue, so XPending is asked first.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      // The server announces keyboard remappings to every client, whatever its event mask. Xlib's
      // cached map has to be refreshed or later lookups would give old keysyms, and the event is
      // left out of the result.
      if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        continue;
      }
      out.push_back(event);
    }
    return out;
  }
  std::vector<KeySym> pressed_keysyms(const std::vector<XEvent>& events) {
    std::vector<KeySym> out;
    // Copies each event because XLookupKeysym takes a non-const pointer. Index 0 is the unshifted
    // keysym, so held modifiers do not change the result.
    for (XEvent event : events) {
      if (event.type == KeyPress) out.push_back(XLookupKeysym(&event.xkey, 0));
    }
    return out;
  }

  Display* display_ = nullptr;
  Window window_ = 0;
  std::unique_ptr<InputBackend> backend_;
};

TEST_F(XTestBackendTest, ChordArrivesWithTheModifierHeld) {
  ASSERT_TRUE(backend_->post_key(Key::Ctrl, true));
  ASSERT_TRUE(backend_->post_key(Key::C, true));
  ASSERT_TRUE(backend_->post_key(Key::C, false));
  ASSERT_TRUE(backend_->post_key(Key::Ctrl, false));
  const auto events = drain();
  EXPECT_EQ(pressed_keysyms(events), (std::vector<KeySym>{XK_Control_L, XK_c}));
  for (const XEvent& event : events) {
    if (event.type == KeyPress && XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0) == XK_c) {
      // An event's state holds the modifiers from just before it, so Ctrl's own press lacks the
      // bit and only the press of C is checked.
      EXPECT_TRUE((event.xkey.state & ControlMask) != 0);
    }
  }
}

TEST_F(XTestBackendTest, ClickAndDragArriveAtTheirPositions) {
  ASSERT_TRUE(backend_->post_mouse_move(50, 60, false));
  ASSERT_TRUE(backend_->post_mouse_button(MouseButton::Left, true));
  ASSERT_TRUE(backend_->post_mouse_move(200, 220, false));
  // The last argument makes the move relative: 200 + 10 and 220 - 5 give 210,215.
  ASSERT_TRUE(backend_->post_mouse_move(10, -5, true));
  ASSERT_TRUE(backend_->post_mouse_button(MouseButton::Left, false));
  ASSERT_TRUE(backend_->post_mouse_button(MouseButton::Right, true));
  ASSERT_TRUE(backend_->post_mouse_button(MouseButton::Right, false));
  std::vector<std::string> seen;
  for (const XEvent& event : drain()) {
    if (event.type == ButtonPress || event.type == ButtonRelease) {
      seen.push_back(std::string(event.type == ButtonPress ? "press " : "release ") +
                     std::to_string(event.xbutton.button) + " " + std::to_string(event.xbutton.x) + "," +
                     std::to_string(event.xbutton.y));
    } else if (event.type == MotionNotify) {
      seen.push_back(std::string((event.xmotion.state & Button1Mask) != 0 ? "drag " : "move ") +
                     std::to_string(event.xmotion.x) + "," + std::to_string(event.xmotion.y));
    }
  }
  // The window sits at 0,0 without a border, so screen and window positions agree. Moves count as
  // drags while button 1 is down, and X numbers the right button 3.
  EXPECT_EQ(seen, (std::vector<std::string>{"move 50,60", "press 1 50,60", "drag 200,220", "drag 210,215",
                                            "release 1 210,215", "press 3 210,215", "release 3 210,215"}));
}

TEST_F(XTestBackendTest, TextArrivesAsItsUnicodeKeysyms) {
  ASSERT_TRUE(backend_->type_text("ñandú ✓"));
  // Characters outside Latin-1 use the keysym 0x1000000 plus their code point, so U+2713 becomes
  // 0x1002713.
  EXPECT_EQ(pressed_keysyms(drain()),
            (std::vector<KeySym>{XK_ntilde, XK_a, XK_n, XK_d, XK_uacute, XK_space, 0x1002713}));
}

TEST_F(XTestBackendTest, FrontmostAppNamesTheActiveWindowsProcessAndTitle) {
  const auto app = backend_->frontmost_app();
  ASSERT_TRUE(app.has_value());
  // This is the name of the test executable, so renaming that target breaks the test.
  EXPECT_EQ(app->name, "qv_keys_inject_xtest_tests");
  EXPECT_EQ(app->title, kTitle);
  // Process targets match without regard to case or an ".exe" ending.
  EXPECT_TRUE(target_matches({TargetKind::Process, "QV_KEYS_INJECT_XTEST_TESTS.exe"}, app));
  EXPECT_FALSE(target_matches({TargetKind::Process, "game"}, app));
  // Ignoring case must cover Ñ and ñ too, which plain ASCII folding would miss.
  EXPECT_TRUE(target_matches({TargetKind::Title, "JUEGO DE PRUEBA Ñ"}, app));
  EXPECT_FALSE(target_matches({TargetKind::Title, "otro juego"}, app));
}

TEST(XTestBackendWithoutDisplay, AnswersTheHintAndPostsNothing) {
  // Uses a display number where no server is expected. The backend is still created, and the
  // failure shows in the answer of each call.
  auto backend = new_input_backend(":12345");
  EXPECT_EQ(backend->accessibility_trusted().error(), kXTestHint);
  EXPECT_EQ(backend->post_key(Key::A, true).error().kind, BackendErrorKind::PermissionDenied);
  EXPECT_FALSE(backend->frontmost_app().has_value());
}

}  // namespace
}  // namespace xtest_backend_test
}  // namespace qv::keys_inject
