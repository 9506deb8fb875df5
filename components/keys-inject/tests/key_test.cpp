// Tests of the key table: codes, canonical names, modifiers and the name lookup with its aliases.
#include "qv/keys_inject/key.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qv::keys_inject {
namespace key_test {
namespace {

TEST(KeyTable, CodesAndCanonicalNamesFollowTheFixedOrder) {
  struct Row {
    std::uint8_t code;
    std::string_view name;
  };
  const Row rows[] = {{0, "a"},           {25, "z"},          {26, "0"},          {35, "9"},
                      {36, "f1"},         {59, "f24"},        {60, "enter"},      {61, "esc"},
                      {69, "pageup"},     {74, "right"},      {75, "shift"},      {78, "meta"},
                      {82, "rmeta"},      {83, "capslock"},   {85, "numpad0"},    {94, "numpad9"},
                      {95, "numpad_add"}, {100, "numpad_enter"}, {101, "minus"},  {108, "comma"},
                      {111, "backquote"}, {112, "printscreen"},  {120, "prev"}};
  for (const Row& row : rows) {
    const auto key = key_from_code(row.code);
    ASSERT_TRUE(key) << int{row.code};
    EXPECT_EQ(key_name(*key), row.name) << int{row.code};
  }
  EXPECT_EQ(key_code(Key::Enter), 60);
  EXPECT_FALSE(key_from_code(121));
}

TEST(KeyTable, EveryKeyHasADistinctNameThatLooksItselfUp) {
  std::set<std::string_view> names;
  for (std::uint8_t code = 0; code < kKeyCount; ++code) {
    const Key key = *key_from_code(code);
    EXPECT_TRUE(names.insert(key_name(key)).second) << key_name(key);
    EXPECT_EQ(key_from_name(key_name(key)), key) << key_name(key);
  }
}

TEST(KeyTable, ModifiersAndTheirPressingRank) {
  const std::pair<Key, int> ranks[] = {{Key::Ctrl, 0}, {Key::RCtrl, 1}, {Key::Alt, 2},  {Key::RAlt, 3},
                                       {Key::Shift, 4}, {Key::RShift, 5}, {Key::Meta, 6}, {Key::RMeta, 7}};
  for (auto [key, rank] : ranks) {
    EXPECT_TRUE(is_modifier(key)) << key_name(key);
    EXPECT_EQ(modifier_rank(key), rank) << key_name(key);
  }
  int modifiers = 0;
  for (std::uint8_t code = 0; code < kKeyCount; ++code) modifiers += is_modifier(*key_from_code(code)) ? 1 : 0;
  EXPECT_EQ(modifiers, 8);
}

TEST(KeyLookup, NormalisedCanonicalNames) {
  const std::pair<std::string_view, Key> cases[] = {
      {"NumpadAdd", Key::NumpadAdd}, {"numpad-add", Key::NumpadAdd}, {"numpad add", Key::NumpadAdd},
      {"Page Up", Key::PageUp},      {"page\tdown", Key::PageDown},  {"F12", Key::F12},
      {"CapsLock", Key::CapsLock},   {"SHIFT", Key::Shift},          {"num_lock", Key::NumLock},
      {"comma", Key::Comma},
  };
  for (auto [name, key] : cases) EXPECT_EQ(key_from_name(name), key) << name;
}

TEST(KeyLookup, OneCharacterForms) {
  const std::pair<std::string_view, Key> cases[] = {
      {"-", Key::Minus},     {"=", Key::Equal},     {"[", Key::BracketLeft}, {"]", Key::BracketRight},
      {"\\", Key::Backslash}, {";", Key::Semicolon}, {"'", Key::Quote},       {".", Key::Period},
      {"/", Key::Slash},     {"`", Key::Backquote}, {"7", Key::Digit7},      {"Q", Key::Q},
  };
  for (auto [name, key] : cases) EXPECT_EQ(key_from_name(name), key) << name;
}

TEST(KeyLookup, EveryWordAlias) {
  const std::pair<std::string_view, Key> cases[] = {
      {"escape", Key::Esc},          {"return", Key::Enter},           {"spacebar", Key::Space},
      {"del", Key::Delete},          {"ins", Key::Insert},             {"pgup", Key::PageUp},
      {"pgdn", Key::PageDown},       {"pgdown", Key::PageDown},        {"arrowup", Key::Up},
      {"arrowdown", Key::Down},      {"arrowleft", Key::Left},         {"arrowright", Key::Right},
      {"control", Key::Ctrl},        {"lctrl", Key::Ctrl},             {"leftctrl", Key::Ctrl},
      {"rightctrl", Key::RCtrl},     {"ctrlright", Key::RCtrl},        {"rcontrol", Key::RCtrl},
      {"lshift", Key::Shift},        {"leftshift", Key::Shift},        {"rightshift", Key::RShift},
      {"shiftright", Key::RShift},   {"option", Key::Alt},             {"opt", Key::Alt},
      {"lalt", Key::Alt},            {"leftalt", Key::Alt},            {"rightalt", Key::RAlt},
      {"altright", Key::RAlt},       {"altgr", Key::RAlt},             {"roption", Key::RAlt},
      {"cmd", Key::Meta},            {"command", Key::Meta},           {"win", Key::Meta},
      {"windows", Key::Meta},        {"super", Key::Meta},             {"lmeta", Key::Meta},
      {"rightmeta", Key::RMeta},     {"rcmd", Key::RMeta},             {"rwin", Key::RMeta},
      {"caps", Key::CapsLock},       {"numpadplus", Key::NumpadAdd},   {"numpadminus", Key::NumpadSub},
      {"numpadmultiply", Key::NumpadMul}, {"numpaddivide", Key::NumpadDiv}, {"numpaddot", Key::NumpadDecimal},
      {"printscr", Key::PrintScreen}, {"prtsc", Key::PrintScreen},     {"break", Key::Pause},
      {"volup", Key::VolumeUp},      {"voldown", Key::VolumeDown},     {"volumemute", Key::Mute},
      {"mediaplaypause", Key::PlayPause}, {"medianext", Key::Next},    {"nexttrack", Key::Next},
      {"mediaprev", Key::Prev},      {"prevtrack", Key::Prev},         {"previous", Key::Prev},
      {"grave", Key::Backquote},     {"apostrophe", Key::Quote},       {"dot", Key::Period},
  };
  EXPECT_EQ(std::size(cases), 60U);
  for (auto [name, key] : cases) EXPECT_EQ(key_from_name(name), key) << name;
  // Aliases are matched after normalising too.
  EXPECT_EQ(key_from_name("Arrow-Up"), Key::Up);
  EXPECT_EQ(key_from_name("Alt Gr"), Key::RAlt);
  EXPECT_EQ(key_from_name("Pg_Dn"), Key::PageDown);
}

TEST(KeyLookup, NumpadDigitShortForms) {
  EXPECT_EQ(key_from_name("num5"), Key::Numpad5);
  EXPECT_EQ(key_from_name("KP 5"), Key::Numpad5);
  EXPECT_EQ(key_from_name("num0"), Key::Numpad0);
  EXPECT_EQ(key_from_name("kp-9"), Key::Numpad9);
  EXPECT_FALSE(key_from_name("num10"));
  EXPECT_FALSE(key_from_name("numa"));
}

TEST(KeyLookup, NamesThatAreNoKey) {
  for (std::string_view name : {"numplus", "ctr", "f25", "_", "--", ",", "+", "é", "\xEF\xBC\xA1", "a b c"}) {
    EXPECT_FALSE(key_from_name(name)) << name;
  }
}

}  // namespace
}  // namespace key_test
}  // namespace qv::keys_inject
