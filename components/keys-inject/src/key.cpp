// qv/keys_inject/key.cpp - canonical key names, modifier ranks and the key-name lookup.
#include "qv/keys_inject/key.hpp"

#include <array>
#include <string>
#include <utility>

namespace qv::keys_inject {
namespace {

constexpr std::array<std::string_view, kKeyCount> kNames = {
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "f13", "f14", "f15", "f16", "f17",
    "f18", "f19", "f20", "f21", "f22", "f23", "f24",
    "enter", "esc", "space", "tab", "backspace", "delete", "insert", "home", "end", "pageup", "pagedown", "up",
    "down", "left", "right",
    "shift", "ctrl", "alt", "meta", "rshift", "rctrl", "ralt", "rmeta",
    "capslock", "numlock",
    "numpad0", "numpad1", "numpad2", "numpad3", "numpad4", "numpad5", "numpad6", "numpad7", "numpad8", "numpad9",
    "numpad_add", "numpad_sub", "numpad_mul", "numpad_div", "numpad_decimal", "numpad_enter",
    "minus", "equal", "bracketleft", "bracketright", "backslash", "semicolon", "quote", "comma", "period", "slash",
    "backquote",
    "printscreen", "scrolllock", "pause", "volumeup", "volumedown", "mute", "playpause", "next", "prev",
};

struct Alias {
  std::string_view name;
  Key key;
};

// Matched against the part exactly as written.
constexpr std::array<Alias, 10> kCharacterAliases = {{
    {"-", Key::Minus},
    {"=", Key::Equal},
    {"[", Key::BracketLeft},
    {"]", Key::BracketRight},
    {"\\", Key::Backslash},
    {";", Key::Semicolon},
    {"'", Key::Quote},
    {".", Key::Period},
    {"/", Key::Slash},
    {"`", Key::Backquote},
}};

// Matched against the normalised part; the names are written normalised.
constexpr std::array<Alias, 60> kWordAliases = {{
    {"escape", Key::Esc},
    {"return", Key::Enter},
    {"spacebar", Key::Space},
    {"del", Key::Delete},
    {"ins", Key::Insert},
    {"pgup", Key::PageUp},
    {"pgdn", Key::PageDown},
    {"pgdown", Key::PageDown},
    {"arrowup", Key::Up},
    {"arrowdown", Key::Down},
    {"arrowleft", Key::Left},
    {"arrowright", Key::Right},
    {"control", Key::Ctrl},
    {"lctrl", Key::Ctrl},
    {"leftctrl", Key::Ctrl},
    {"rightctrl", Key::RCtrl},
    {"ctrlright", Key::RCtrl},
    {"rcontrol", Key::RCtrl},
    {"lshift", Key::Shift},
    {"leftshift", Key::Shift},
    {"rightshift", Key::RShift},
    {"shiftright", Key::RShift},
    {"option", Key::Alt},
    {"opt", Key::Alt},
    {"lalt", Key::Alt},
    {"leftalt", Key::Alt},
    {"rightalt", Key::RAlt},
    {"altright", Key::RAlt},
    {"altgr", Key::RAlt},
    {"roption", Key::RAlt},
    {"cmd", Key::Meta},
    {"command", Key::Meta},
    {"win", Key::Meta},
    {"windows", Key::Meta},
    {"super", Key::Meta},
    {"lmeta", Key::Meta},
    {"rightmeta", Key::RMeta},
    {"rcmd", Key::RMeta},
    {"rwin", Key::RMeta},
    {"caps", Key::CapsLock},
    {"numpadplus", Key::NumpadAdd},
    {"numpadminus", Key::NumpadSub},
    {"numpadmultiply", Key::NumpadMul},
    {"numpaddivide", Key::NumpadDiv},
    {"numpaddot", Key::NumpadDecimal},
    {"printscr", Key::PrintScreen},
    {"prtsc", Key::PrintScreen},
    {"break", Key::Pause},
    {"volup", Key::VolumeUp},
    {"voldown", Key::VolumeDown},
    {"volumemute", Key::Mute},
    {"mediaplaypause", Key::PlayPause},
    {"medianext", Key::Next},
    {"nexttrack", Key::Next},
    {"mediaprev", Key::Prev},
    {"prevtrack", Key::Prev},
    {"previous", Key::Prev},
    {"grave", Key::Backquote},
    {"apostrophe", Key::Quote},
    {"dot", Key::Period},
}};

// Spaces, tabs, "-" and "_" dropped, ASCII letters lower-cased; other bytes kept as they are, so
// a name with non-ASCII characters matches nothing.
std::string normalise(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == ' ' || c == '\t' || c == '-' || c == '_') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

std::optional<Key> canonical_match(std::string_view normalised) {
  for (std::size_t code = 0; code < kNames.size(); ++code) {
    if (normalise(kNames[code]) == normalised) return static_cast<Key>(code);
  }
  return std::nullopt;
}

std::optional<Key> numpad_digit(std::string_view normalised) {
  for (std::string_view prefix : {std::string_view("num"), std::string_view("kp")}) {
    if (normalised.size() != prefix.size() + 1 || !normalised.starts_with(prefix)) continue;
    const char digit = normalised.back();
    if (digit >= '0' && digit <= '9') return static_cast<Key>(key_code(Key::Numpad0) + (digit - '0'));
  }
  return std::nullopt;
}

}  // namespace

std::optional<Key> key_from_code(std::uint8_t code) noexcept {
  if (code >= kKeyCount) return std::nullopt;
  return static_cast<Key>(code);
}

std::string_view key_name(Key key) noexcept {
  const std::size_t code = key_code(key);
  return code < kNames.size() ? kNames[code] : std::string_view();
}

int modifier_rank(Key key) noexcept {
  switch (key) {
    case Key::Ctrl:
      return 0;
    case Key::RCtrl:
      return 1;
    case Key::Alt:
      return 2;
    case Key::RAlt:
      return 3;
    case Key::Shift:
      return 4;
    case Key::RShift:
      return 5;
    case Key::Meta:
      return 6;
    case Key::RMeta:
      return 7;
    default:
      return 8;
  }
}

std::optional<Key> key_from_name(std::string_view name) {
  for (const Alias& alias : kCharacterAliases) {
    if (alias.name == name) return alias.key;
  }
  const std::string normalised = normalise(name);
  if (normalised.empty()) return std::nullopt;
  if (auto key = canonical_match(normalised)) return key;
  if (auto key = numpad_digit(normalised)) return key;
  for (const Alias& alias : kWordAliases) {
    if (alias.name == normalised) return alias.key;
  }
  return std::nullopt;
}

}  // namespace qv::keys_inject
