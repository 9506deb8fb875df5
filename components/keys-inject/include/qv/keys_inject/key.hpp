// qv/keys_inject/key.hpp - the keys the agent can press, their names, and the key-name lookup.
//
// `Key` holds the 121 keys as one byte, codes 0 to 120 in a fixed order that profiles, plans and the
// input backends share (never renumbered). Each key has one canonical lower-case name. The lookup
// turns a name as a streamer writes it ("Page Up", "cmd", "numpad-add", "kp5", "[") into a key; it
// is the one table both the key-combination reader and the input backends use.
//
// Lives on: any thread (constant tables, pure functions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::keys_inject {

// Codes are stored in profiles and plans: only ever appended.
enum class Key : std::uint8_t {
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,          // 0-25
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,        // 26-35
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,                                     // 36-47
  F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,                            // 48-59
  Enter, Esc, Space, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,        // 60-70
  Up, Down, Left, Right,                                                                 // 71-74
  Shift, Ctrl, Alt, Meta, RShift, RCtrl, RAlt, RMeta,                                    // 75-82
  CapsLock, NumLock,                                                                     // 83-84
  Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,  // 85-94
  NumpadAdd, NumpadSub, NumpadMul, NumpadDiv, NumpadDecimal, NumpadEnter,               // 95-100
  Minus, Equal, BracketLeft, BracketRight, Backslash, Semicolon, Quote, Comma, Period,  // 101-109
  Slash, Backquote,                                                                      // 110-111
  PrintScreen, ScrollLock, Pause, VolumeUp, VolumeDown, Mute, PlayPause, Next, Prev,    // 112-120
};

inline constexpr std::size_t kKeyCount = 121;

[[nodiscard]] constexpr std::uint8_t key_code(Key key) noexcept { return static_cast<std::uint8_t>(key); }

// The key of a code; none above 120.
[[nodiscard]] std::optional<Key> key_from_code(std::uint8_t code) noexcept;

// The canonical name: "a", "0", "f24", "enter", "pageup", "ctrl", "rmeta", "numpad_add", "backquote", ...
[[nodiscard]] std::string_view key_name(Key key) noexcept;

// True for shift, ctrl, alt, meta and their right-hand forms (codes 75 to 82).
[[nodiscard]] constexpr bool is_modifier(Key key) noexcept {
  return key_code(key) >= key_code(Key::Shift) && key_code(key) <= key_code(Key::RMeta);
}

// The pressing order of a modifier: ctrl 0, rctrl 1, alt 2, ralt 3, shift 4, rshift 5, meta 6, rmeta 7.
// Precondition: is_modifier(key).
[[nodiscard]] int modifier_rank(Key key) noexcept;

// Looks up one key name as written (already trimmed), trying in this order:
//   1. the one-character forms "-" "=" "[" "]" "\" ";" "'" "." "/" "`" against the text itself;
//   2. the canonical names, both sides normalised (spaces, tabs, "-" and "_" dropped, ASCII
//      lower-cased), so "NumpadAdd", "numpad-add" and "numpad add" are numpad_add;
//   3. "num" or "kp" and one digit ("num5", "KP 5"): that numpad digit;
//   4. the word aliases ("escape", "cmd", "option", "pgdn", "altgr", "prtsc", "grave", ...), normalised.
// None when nothing matches.
[[nodiscard]] std::optional<Key> key_from_name(std::string_view name);

}  // namespace qv::keys_inject
