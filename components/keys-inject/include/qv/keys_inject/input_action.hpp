// qv/keys_inject/input_action.hpp - what a rule wants done with the keyboard or the mouse.
//
// An `InputAction` is one of five variants: press key combinations, click a mouse button, move the
// pointer, type a text, or wait. The live actions engine builds them from a rule's parameters
// ("keys.press", "mouse.click", "mouse.move", "text.type", "wait"); input_plan.hpp checks and
// expands them. The defaults below are the parameters' defaults.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qv/keys_inject/key.hpp"

namespace qv::keys_inject {

// Stored as one byte: left 0, right 1, middle 2.
enum class MouseButton : std::uint8_t { Left, Right, Middle };

// One key combination: the modifiers are held while `key` is pressed. The modifiers are distinct,
// none equals `key`, and they are sorted by modifier_rank (so shift+ctrl+a and ctrl+shift+a are the
// same chord). `key` may itself be a modifier, as in the chord "shift".
struct KeyChord {
  std::vector<Key> modifiers;
  Key key = Key::A;

  friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

// Screen coordinates in pixels.
struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

// The chords pressed one after another, the whole list `times` times.
struct KeyPress {
  std::vector<KeyChord> keys;
  std::uint32_t times = 1;
  std::uint32_t interval_ms = 100;
  std::uint32_t hold_ms = 40;

  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

struct MouseClick {
  MouseButton button = MouseButton::Left;
  std::uint32_t clicks = 1;
  std::uint32_t interval_ms = 100;
  std::uint32_t hold_ms = 40;
  // Where to move before the first click; none clicks where the pointer is.
  std::optional<Point> position;

  friend bool operator==(const MouseClick&, const MouseClick&) = default;
};

struct MouseMove {
  std::int32_t x = 0;
  std::int32_t y = 0;
  // True: the point is added to the pointer's current position.
  bool relative = false;

  friend bool operator==(const MouseMove&, const MouseMove&) = default;
};

struct TypeText {
  std::string text;  // UTF-8
  std::uint32_t char_interval_ms = 15;
  // Press Enter after the text.
  bool enter = false;

  friend bool operator==(const TypeText&, const TypeText&) = default;
};

struct Wait {
  std::uint32_t ms = 0;

  friend bool operator==(const Wait&, const Wait&) = default;
};

using InputAction = std::variant<KeyPress, MouseClick, MouseMove, TypeText, Wait>;

}  // namespace qv::keys_inject
