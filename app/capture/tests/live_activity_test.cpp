// Tests of the live-activity flag: watchers hear changes only.
#include "capture/live_activity.hpp"

#include <gtest/gtest.h>

#include "qv/async/test_loop.hpp"

namespace qv::app::capture {
namespace live_activity_test {
namespace {

TEST(LiveActivity, SettingTheSameValueNotifiesNobody) {
  async::testing::Loop loop;
  LiveActivity activity;
  LiveActivity copy = activity;
  auto watcher = activity.subscribe();
  auto changed = loop.start(watcher.changed());
  activity.set(false);
  loop.run();
  EXPECT_FALSE(changed.done()) << "false was already the value";
  copy.set(true);
  loop.run();
  ASSERT_TRUE(changed.returned());
  EXPECT_EQ(changed.value(), std::optional<bool>(true));
  EXPECT_TRUE(activity.get());

  auto again = loop.start(watcher.changed());
  activity.set(true);
  loop.run();
  EXPECT_FALSE(again.done());
  activity.set(false);
  loop.run();
  EXPECT_EQ(again.value(), std::optional<bool>(false));
}

}  // namespace
}  // namespace live_activity_test
}  // namespace qv::app::capture
