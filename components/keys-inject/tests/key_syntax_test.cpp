// Tests of the key combination text: chords, sorting of modifiers, and every refusal.
#include "qv/keys_inject/key_syntax.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::keys_inject {
namespace key_syntax_test {
namespace {

using Chords = std::vector<KeyChord>;

TEST(ParseKeys, ReadsChordsAndSortsModifiers) {
  struct Case {
    std::string_view text;
    Chords chords;
  };
  const Case cases[] = {
      {"ctrl+f5", {{{Key::Ctrl}, Key::F5}}},
      {"Shift + Ctrl + A", {{{Key::Ctrl, Key::Shift}, Key::A}}},
      {"ctrl+shift+a", {{{Key::Ctrl, Key::Shift}, Key::A}}},
      {"cmd+rshift+ralt+rctrl+4", {{{Key::RCtrl, Key::RAlt, Key::RShift, Key::Meta}, Key::Digit4}}},
      {"a, b, c", {{{}, Key::A}, {{}, Key::B}, {{}, Key::C}}},
      {"shift", {{{}, Key::Shift}}},
      {"ctrl+shift", {{{Key::Ctrl}, Key::Shift}}},
      {"  Page Down ", {{{}, Key::PageDown}}},
      {"PgDn,page-down", {{{}, Key::PageDown}, {{}, Key::PageDown}}},
      {"-", {{{}, Key::Minus}}},
      {"ctrl+-", {{{Key::Ctrl}, Key::Minus}}},
      {"num0", {{{}, Key::Numpad0}}},
      {"numpadplus", {{{}, Key::NumpadAdd}}},
      {"ctrl+c, ctrl+v", {{{Key::Ctrl}, Key::C}, {{Key::Ctrl}, Key::V}}},
  };
  for (const Case& c : cases) {
    const auto read = parse_keys(c.text);
    ASSERT_TRUE(read) << c.text << ": " << read.error().message();
    EXPECT_EQ(*read, c.chords) << c.text;
  }
}

TEST(ParseKeys, SixteenChordsAreTheMost) {
  std::string sixteen = "a";
  for (int i = 1; i < 16; ++i) sixteen += ",a";
  EXPECT_EQ(parse_keys(sixteen)->size(), 16U);
  EXPECT_EQ(parse_keys(sixteen + ",b").error(), InputActionError::too_many(16));
  // The empty-chord check comes before the count.
  EXPECT_EQ(parse_keys(sixteen + ", ").error(), InputActionError::empty_part(sixteen + ","));
}

TEST(ParseKeys, Refusals) {
  struct Case {
    std::string_view text;
    InputActionError error;
  };
  const Case cases[] = {
      {"", InputActionError::empty()},
      {" \t ", InputActionError::empty()},
      {"ctrl+", InputActionError::empty_part("ctrl+")},
      {" a,,b ", InputActionError::empty_part("a,,b")},
      {"a, ctrl + +x", InputActionError::empty_part("ctrl + +x")},
      {"ctrl+Foo", InputActionError::unrecognised_key("Foo")},
      {"ctrl + NumPlus ", InputActionError::unrecognised_key("NumPlus")},
      {"a+b", InputActionError::not_modifier("a")},
      {"control+a+b", InputActionError::not_modifier("a")},
      {"shift+shift", InputActionError::duplicate_modifier("shift")},
      {"ctrl+control+x", InputActionError::duplicate_modifier("ctrl")},
      {"lshift+shift", InputActionError::duplicate_modifier("shift")},
      // The part that is no key name is reported before the modifier checks.
      {"a+zz", InputActionError::unrecognised_key("zz")},
  };
  for (const Case& c : cases) {
    const auto read = parse_keys(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text << ": " << read.error().message();
  }
}

}  // namespace
}  // namespace key_syntax_test
}  // namespace qv::keys_inject
