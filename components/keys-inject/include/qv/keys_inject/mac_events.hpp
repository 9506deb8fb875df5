// qv/keys_inject/mac_events.hpp - the events the macOS backend posts for each input step.
//
// The macOS input backend posts Quartz events; no Quartz code is built on Linux, but what it would
// post is computed here, as pure tables and a small model, and tested: the virtual key code of each
// key, the modifier flags a key event carries, the mouse event and drag types, text cut into
// UTF-16 chunks of 20 units, and the conversion of durations to Mach time units. The recording
// backend answers through this model, so the worker's tests see the macOS behaviour.
//
// Lives on: any thread (pure functions); a `MacEventModel` on its owner's thread.
// Errors: qv::keys_inject::BackendError.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/keys_inject/input_backend.hpp"

namespace qv::keys_inject {

inline constexpr std::uint64_t kMacFlagShift = 0x20000;
inline constexpr std::uint64_t kMacFlagControl = 0x40000;
inline constexpr std::uint64_t kMacFlagAlternate = 0x80000;
inline constexpr std::uint64_t kMacFlagCommand = 0x100000;
inline constexpr std::size_t kMacTextChunkUnits = 20;

// The Carbon virtual key code; none for f21-f24, printscreen, scrolllock, pause, playpause, next, prev.
[[nodiscard]] std::optional<std::uint16_t> mac_key_code(Key key) noexcept;
// The event flag of a modifier key; 0 for other keys.
[[nodiscard]] std::uint64_t mac_modifier_flag(Key key) noexcept;

struct MacKeyEvent {
  std::uint16_t code = 0;
  bool down = false;
  std::uint64_t flags = 0;
  friend bool operator==(const MacKeyEvent&, const MacKeyEvent&) = default;
};

// A mouse event: its CGEventType number and its mouse button field.
struct MacMouseEvent {
  std::uint32_t type = 0;
  std::uint32_t button = 0;
  friend bool operator==(const MacMouseEvent&, const MacMouseEvent&) = default;
};

// Left 1/2, right 3/4, middle 25/26 (down/up); button field 0, 1, 2.
[[nodiscard]] MacMouseEvent mac_button_event(MouseButton button, bool down) noexcept;
// A plain move (5, button 0) with nothing held, else a drag of the first held button: left 6,
// right 7, middle 27.
[[nodiscard]] MacMouseEvent mac_move_event(const std::vector<MouseButton>& held_buttons) noexcept;

// The text as UTF-16, cut into chunks of at most `units` code units (a surrogate pair may be cut,
// as the Quartz call takes code units).
[[nodiscard]] std::vector<std::u16string> utf16_chunks(std::string_view text, std::size_t units = kMacTextChunkUnits);

// nanoseconds x denom / numer (a numerator below 2 counts as 1), saturated to 32 bits.
[[nodiscard]] std::uint32_t mach_units(std::uint64_t nanoseconds, std::uint32_t numer, std::uint32_t denom) noexcept;

// What the macOS backend keeps between events: the modifiers and buttons it holds.
class MacEventModel {
 public:
  // Fails with UnsupportedKey before changing anything when the key has no macOS code.
  [[nodiscard]] std::expected<MacKeyEvent, BackendError> key(Key key, bool down);
  [[nodiscard]] MacMouseEvent button(MouseButton button, bool down);
  [[nodiscard]] MacMouseEvent move() const { return mac_move_event(held_buttons_); }

 private:
  std::vector<Key> held_modifiers_;
  std::vector<MouseButton> held_buttons_;
};

}  // namespace qv::keys_inject
