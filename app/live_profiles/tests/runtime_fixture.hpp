// tests/runtime_fixture.hpp - a feed that records, a hand-held orchestrator and live events.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "live_profiles/services/live_runtime.hpp"
#include "qv/async/queue.hpp"
#include "qv/tiktok_decoder/live_event.hpp"

namespace qv::app::live_profiles::testing {

inline constexpr const char* kLiveA = "01890a5d-ac96-774b-bcce-b302099a8057";
inline constexpr const char* kLiveB = "01890a5d-ac96-774b-bcce-b302099a8058";

inline text::Uuid uuid(const char* text) { return *text::Uuid::parse_canonical(text); }

inline tiktok_decoder::LiveEvent comment_event(const char* live, std::string text, std::string id = "tt:1") {
  tiktok_decoder::LiveEvent event;
  event.id = std::move(id);
  event.type = tiktok_decoder::EventKind::Comment;
  event.ts = "2026-01-01T00:00:00.000Z";
  event.live_id = uuid(live);
  event.room_id = "7";
  event.user = tiktok_decoder::LiveUser{.user_id = "1", .unique_id = "rosa", .nickname = "Rosa", .avatar_url = "", .badges = {}};
  event.comment = std::move(text);
  return event;
}

// Records what the bridge does, in order: "arm <id>", "disarm", "push <event id>".
class RecordingFeed final : public LiveFeed {
 public:
  bool push_event(tiktok_decoder::LiveEvent event) override {
    add("push " + event.id);
    return accept;
  }
  void arm_live(std::string live_id) override { add("arm " + live_id); }
  void disarm_live() override { add("disarm"); }
  std::vector<std::string> take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }
  bool accept = true;

 private:
  void add(std::string line) {
    const std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// An orchestrator handle without threads: the test holds the receiving ends and answers itself.
struct HeldOrchestrator {
  async::QueueReceiver<live_actions::OrchestratorCommand> commands;
  async::QueueReceiver<live_actions::OrchestratorInput> events;
  OrchestratorPtr handle;
};

inline HeldOrchestrator held_orchestrator(std::shared_ptr<keys_inject::InputShared> input = nullptr,
                                          std::size_t event_capacity = live_actions::kEventCapacity) {
  auto [command_tx, command_rx] = async::unbounded<live_actions::OrchestratorCommand>();
  auto [event_tx, event_rx] = async::bounded<live_actions::OrchestratorInput>(event_capacity);
  auto handle = std::make_shared<live_actions::OrchestratorHandle>(
      std::move(command_tx), std::move(event_tx), std::make_shared<live_actions::IntakeCounters>(), std::move(input),
      std::jthread(), std::jthread());
  return {std::move(command_rx), std::move(event_rx), std::move(handle)};
}

}  // namespace qv::app::live_profiles::testing
