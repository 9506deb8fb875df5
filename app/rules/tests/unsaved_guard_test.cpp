// tests/unsaved_guard_test.cpp - the quit guard's decisions.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "qv/log/capture_sink.hpp"
#include "rules/commands/rules_commands.hpp"
#include "rules/services/unsaved_guard.hpp"

namespace qv::app::rules {
namespace unsaved_guard_test {
namespace {

class RecordingActions final : public QuitActions {
 public:
  void show_main_window() override { calls.push_back("show"); }
  std::expected<void, std::string> emit_quit_requested() override {
    calls.push_back("emit");
    if (emit_fails) return std::unexpected(std::string("sin ventana"));
    return {};
  }
  void spawn_exit_task() override { calls.push_back("exit"); }

  bool emit_fails = false;
  std::vector<std::string> calls;
};

TEST(UnsavedGuard, DefersEveryQuitWhileChangesAreUnsaved) {
  log::ScopedCapture log;
  std::atomic<bool> unsaved{false};
  RecordingActions actions;

  guard_quit(nullptr, actions);  // no application state yet
  guard_quit(&unsaved, actions);
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"exit", "exit"}));
  actions.calls.clear();

  ASSERT_TRUE(rules_set_unsaved(SetUnsavedArgs{true}, unsaved).has_value());
  guard_quit(&unsaved, actions);
  guard_quit(&unsaved, actions);
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"show", "emit", "show", "emit"}));
  EXPECT_EQ(log.count("rules.quit_deferred"), 2u);
  actions.calls.clear();

  const auto answer = rules_set_unsaved(SetUnsavedArgs{false}, unsaved);
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->is_null());
  guard_quit(&unsaved, actions);
  EXPECT_EQ(actions.calls, std::vector<std::string>{"exit"});
}

TEST(UnsavedGuard, AQuitNobodyCanBeAskedAboutGoesOn) {
  log::ScopedCapture log;
  std::atomic<bool> unsaved{true};
  RecordingActions actions;
  actions.emit_fails = true;
  guard_quit(&unsaved, actions);
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"show", "emit", "exit"}));
  const auto failed = log.sink().events_with_key("rules.quit_event_failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, log::Level::Warn);
  EXPECT_EQ(failed[0].text("error"), "sin ventana");
}

}  // namespace
}  // namespace unsaved_guard_test
}  // namespace qv::app::rules
