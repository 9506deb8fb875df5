// qv/keys_inject/mac_events.cpp - macOS key codes, flags, mouse event types and text chunks.
#include "qv/keys_inject/mac_events.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "qv/text/utf8.hpp"

namespace qv::keys_inject {
namespace {

constexpr std::uint16_t kNone = 0xFFFF;

// By key code (key.hpp order).
constexpr std::array<std::uint16_t, kKeyCount> kCodes = {
    // a-z (kVK_ANSI_A ...)
    0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7, 16, 6,
    // 0-9
    29, 18, 19, 20, 21, 23, 22, 26, 28, 25,
    // f1-f12
    122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111,
    // f13-f20, f21-f24
    105, 107, 113, 106, 64, 79, 80, 90, kNone, kNone, kNone, kNone,
    // enter esc space tab backspace delete insert home end pageup pagedown
    36, 53, 49, 48, 51, 117, 114, 115, 119, 116, 121,
    // up down left right
    126, 125, 123, 124,
    // shift ctrl alt meta rshift rctrl ralt rmeta
    56, 59, 58, 55, 60, 62, 61, 54,
    // capslock numlock
    57, 71,
    // numpad0-9
    82, 83, 84, 85, 86, 87, 88, 89, 91, 92,
    // numpad add sub mul div decimal enter
    69, 78, 67, 75, 65, 76,
    // minus equal [ ] \ ; ' , . / `
    27, 24, 33, 30, 42, 41, 39, 43, 47, 44, 50,
    // printscreen scrolllock pause volumeup volumedown mute playpause next prev
    kNone, kNone, kNone, 72, 73, 74, kNone, kNone, kNone,
};

std::uint64_t flags_of(const std::vector<Key>& modifiers) {
  std::uint64_t flags = 0;
  for (Key key : modifiers) {
    flags |= mac_modifier_flag(key);
  }
  return flags;
}

}  // namespace

std::optional<std::uint16_t> mac_key_code(Key key) noexcept {
  const std::uint16_t code = kCodes[key_code(key)];
  return code == kNone ? std::nullopt : std::optional<std::uint16_t>(code);
}

std::uint64_t mac_modifier_flag(Key key) noexcept {
  switch (key) {
    case Key::Shift:
    case Key::RShift:
      return kMacFlagShift;
    case Key::Ctrl:
    case Key::RCtrl:
      return kMacFlagControl;
    case Key::Alt:
    case Key::RAlt:
      return kMacFlagAlternate;
    case Key::Meta:
    case Key::RMeta:
      return kMacFlagCommand;
    default:
      return 0;
  }
}

MacMouseEvent mac_button_event(MouseButton button, bool down) noexcept {
  switch (button) {
    case MouseButton::Left:
      return {down ? 1U : 2U, 0};
    case MouseButton::Right:
      return {down ? 3U : 4U, 1};
    case MouseButton::Middle:
      return {down ? 25U : 26U, 2};
  }
  return {down ? 1U : 2U, 0};
}

MacMouseEvent mac_move_event(const std::vector<MouseButton>& held_buttons) noexcept {
  if (held_buttons.empty()) {
    return {5, 0};
  }
  switch (held_buttons.front()) {
    case MouseButton::Left:
      return {6, 0};
    case MouseButton::Right:
      return {7, 1};
    case MouseButton::Middle:
      return {27, 2};
  }
  return {5, 0};
}

std::vector<std::u16string> utf16_chunks(std::string_view text, std::size_t units) {
  std::u16string all;
  for (char32_t c : text::code_points(text)) {
    if (c >= 0x10000) {
      const char32_t v = c - 0x10000;
      all.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      all.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      all.push_back(static_cast<char16_t>(c));
    }
  }
  std::vector<std::u16string> chunks;
  for (std::size_t at = 0; at < all.size(); at += units) {
    chunks.push_back(all.substr(at, units));
  }
  return chunks;
}

std::uint32_t mach_units(std::uint64_t nanoseconds, std::uint32_t numer, std::uint32_t denom) noexcept {
  __extension__ typedef unsigned __int128 Wide;
  const Wide units = static_cast<Wide>(nanoseconds) * denom / std::max<std::uint32_t>(numer, 1);
  return units > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                          : static_cast<std::uint32_t>(units);
}

std::expected<MacKeyEvent, BackendError> MacEventModel::key(Key key, bool down) {
  const auto code = mac_key_code(key);
  if (!code) {
    return std::unexpected(BackendError{BackendErrorKind::UnsupportedKey, std::string(key_name(key))});
  }
  if (is_modifier(key)) {
    std::erase(held_modifiers_, key);
    if (down) {
      held_modifiers_.push_back(key);
    }
  }
  return MacKeyEvent{*code, down, flags_of(held_modifiers_)};
}

MacMouseEvent MacEventModel::button(MouseButton button, bool down) {
  std::erase(held_buttons_, button);
  if (down) {
    held_buttons_.push_back(button);
  }
  return mac_button_event(button, down);
}

}  // namespace qv::keys_inject
