// Tests of the macOS event tables: key codes, flags, mouse types, UTF-16 chunks and Mach units.
#include "qv/keys_inject/mac_events.hpp"

#include <gtest/gtest.h>

namespace qv::keys_inject {
namespace mac_events_test {
namespace {

// Key::A has code 0, so 0 is a valid code and a key without one must give nullopt, as F21,
// PrintScreen and Prev do here.
TEST(MacEvents, KeyCodesOfTheTable) {
  struct Case {
    Key key;
    std::optional<std::uint16_t> code;
  };
  for (const Case c : {Case{Key::A, 0}, Case{Key::Z, 6}, Case{Key::Digit0, 29}, Case{Key::F1, 122},
                       Case{Key::F20, 90}, Case{Key::F21, std::nullopt}, Case{Key::Enter, 36}, Case{Key::Esc, 53},
                       Case{Key::Insert, 114}, Case{Key::Up, 126}, Case{Key::RMeta, 54}, Case{Key::NumLock, 71},
                       Case{Key::Numpad9, 92}, Case{Key::NumpadEnter, 76}, Case{Key::Backquote, 50},
                       Case{Key::Mute, 74}, Case{Key::PrintScreen, std::nullopt}, Case{Key::Prev, std::nullopt}}) {
    EXPECT_EQ(mac_key_code(c.key), c.code) << key_name(c.key);
  }
}

TEST(MacEvents, ModifierFlagsFollowWhatIsHeld) {
  // One model serves the whole test because it remembers the held modifiers, so each line depends
  // on the ones before it.
  MacEventModel model;
  EXPECT_EQ(model.key(Key::Shift, true)->flags, kMacFlagShift);
  EXPECT_EQ(model.key(Key::RMeta, true)->flags, kMacFlagShift | kMacFlagCommand);
  EXPECT_EQ(model.key(Key::A, true)->flags, kMacFlagShift | kMacFlagCommand);
  // The flags describe the state after the event: releasing Shift already drops its bit while
  // RMeta is still held.
  EXPECT_EQ(model.key(Key::Shift, false)->flags, kMacFlagCommand);
  EXPECT_EQ(model.key(Key::F24, true).error(), (BackendError{BackendErrorKind::UnsupportedKey, "f24"}));
  EXPECT_EQ(model.key(Key::RMeta, false)->flags, 0U);
}

TEST(MacEvents, ButtonAndDragTypes) {
  EXPECT_EQ(mac_button_event(MouseButton::Middle, true), (MacMouseEvent{25, 2}));
  EXPECT_EQ(mac_button_event(MouseButton::Right, false), (MacMouseEvent{4, 1}));
  EXPECT_EQ(mac_move_event({}), (MacMouseEvent{5, 0}));
  // With middle and left both held, listed middle first, the drag carries the middle button's
  // number 2.
  EXPECT_EQ(mac_move_event({MouseButton::Middle, MouseButton::Left}), (MacMouseEvent{27, 2}));
}

TEST(MacEvents, Utf16ChunksCountCodeUnits) {
  EXPECT_EQ(utf16_chunks(std::string(45, 'a')).size(), 3U);
  EXPECT_EQ(utf16_chunks("").size(), 0U);
  // The text is 9 UTF-16 units, since the emoji takes two, so a limit of 4 cuts it into 4 + 4 + 1.
  const auto chunks = utf16_chunks("ñandú ✓😀", 4);
  ASSERT_EQ(chunks.size(), 3U);
  EXPECT_EQ(chunks[0], u"ñand");
  // Chunks are cut by units alone: the emoji's high surrogate ends this one and its low surrogate
  // starts the next.
  EXPECT_EQ(chunks[1], u"ú ✓\xD83D");
  EXPECT_EQ(chunks[2], u"\xDE00");
}

TEST(MacEvents, MachUnitsConvertAndSaturate) {
  // The numerator is the divisor: 2,000,000 * 3 / 125 = 48,000.
  EXPECT_EQ(mach_units(2'000'000, 125, 3), 48000U);
  EXPECT_EQ(mach_units(5'000'000, 1, 1), 5'000'000U);
  EXPECT_EQ(mach_units(5'000'000, 0, 1), 5'000'000U) << "a numerator below 2 counts as 1";
  // 5,000,000,000,000 does not fit 32 bits, so the result stops at the largest 32-bit value
  // instead of wrapping.
  EXPECT_EQ(mach_units(5'000'000'000'000, 1, 1), 0xFFFFFFFFU);
}

}  // namespace
}  // namespace mac_events_test
}  // namespace qv::keys_inject
