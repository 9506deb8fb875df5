// Tests of the input handle over the real "live-input" thread: a full queue, flushes and the drop.
#include "qv/keys_inject/live_input.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "qv/keys_inject/recording_backend.hpp"

namespace qv::keys_inject {
namespace live_input_test {
namespace {

using Lines = std::vector<std::string>;

// Reports collected from the worker thread; tests block until the ones they expect arrived.
class Reports {
 public:
  InputReports sink() {
    return [this](std::uint64_t id, InputEvent event) {
      std::lock_guard lock(mutex_);
      got_.emplace_back(id, std::move(event));
      changed_.notify_all();
    };
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return got_.size() >= count; });
  }
  std::vector<std::pair<std::uint64_t, InputEvent>> all() {
    std::lock_guard lock(mutex_);
    return got_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::uint64_t, InputEvent>> got_;
};

InputJob hold_job(std::uint64_t id, Key key = Key::A) {
  auto plan = build_input_plan(KeyPress{{{{}, key}}, 1, 100, 60000}).value();
  return InputJob{id, {}, std::make_shared<const InputPlan>(std::move(plan)), std::nullopt, 0};
}

class LiveInputTest : public ::testing::Test {
 protected:
  LiveInput spawn() {
    auto input = spawn_live_input(std::make_unique<RecordingBackend>(log), reports.sink(),
                                  std::make_shared<SystemWorkerClock>());
    EXPECT_TRUE(input.has_value());
    return std::move(*input);
  }

  std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
  Reports reports;
};

TEST_F(LiveInputTest, NinthWaitingJobIsRefusedAtOnceAndDropFlushesTheRest) {
  {
    LiveInput input = spawn();
    ASSERT_EQ(input.submit(hold_job(1)), Submit::Accepted);
    ASSERT_TRUE(log->wait_for(1)) << "the first job holds its key";
    for (std::uint64_t id = 2; id <= 9; ++id) {
      EXPECT_EQ(input.submit(hold_job(id)), Submit::Accepted) << id;
    }
    EXPECT_EQ(input.submit(hold_job(10)), Submit::Full);
  }
  // The drop returned: the thread ended after answering every job.
  const auto got = reports.all();
  ASSERT_EQ(got.size(), 10U);
  EXPECT_TRUE(std::holds_alternative<InputCancelled>(got[1].second));
  for (std::size_t i = 2; i < got.size(); ++i) {
    EXPECT_EQ(std::get<InputSkip>(got[i].second).kind, SkipKind::Flushed);
  }
  EXPECT_EQ(log->lines(), (Lines{"key a down 0x0", "key a up 0x0"}));
}

TEST_F(LiveInputTest, FlushReleasesAHeldKeyAtOnceAndLaterJobsRun) {
  LiveInput input = spawn();
  ASSERT_EQ(input.submit(hold_job(1)), Submit::Accepted);
  ASSERT_TRUE(log->wait_for(1));
  ASSERT_EQ(input.submit(hold_job(2)), Submit::Accepted);
  input.flush();
  EXPECT_EQ(log->lines(), (Lines{"key a down 0x0", "key a up 0x0"})) << "released by the flush itself";
  ASSERT_TRUE(reports.wait_for(3));
  auto plan = build_input_plan(KeyPress{{{{}, Key::B}}, 1, 100, 10}).value();
  InputJob third;
  third.id = 3;
  third.plan = std::make_shared<const InputPlan>(plan);
  ASSERT_EQ(input.submit(std::move(third)), Submit::Accepted);
  ASSERT_TRUE(reports.wait_for(5));
  const auto got = reports.all();
  EXPECT_TRUE(std::holds_alternative<InputCancelled>(got[1].second));
  EXPECT_EQ(std::get<InputSkip>(got[2].second).kind, SkipKind::Flushed);
  EXPECT_EQ(got[4].first, 3U);
  EXPECT_EQ(std::get<InputDone>(got[4].second).steps, 2U);
}

}  // namespace
}  // namespace live_input_test
}  // namespace qv::keys_inject
