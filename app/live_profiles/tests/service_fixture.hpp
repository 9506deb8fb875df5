// tests/service_fixture.hpp - the live-profile services over a real store, with their events,
// the kept runtime and the background syncs they ask for recorded.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "live_profiles/services/active_service.hpp"
#include "live_profiles/services/profiles_service.hpp"
#include "live_profiles/services/runtime_port.hpp"
#include "platform/events.hpp"
#include "store_fixture.hpp"

namespace qv::app::live_profiles::testing {

class RecordingSink final : public platform::UiEventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override {
    const std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(name), payload);
  }
  // The events since the last call, as "name what" ("live_profiles://changed list").
  std::vector<std::string> take() {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, payload] : events_) {
      std::string line = name;
      if (payload.contains("what")) line.append(" ").append(payload["what"].get<std::string>());
      out.push_back(std::move(line));
    }
    events_.clear();
    return out;
  }
  std::vector<std::pair<std::string, json::Value>> take_payloads() {
    const std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, json::Value>> events_;
};

// Records what the services hand to the orchestrator.
class RecordingRuntime final : public RuntimePort {
 public:
  void set_profile(std::shared_ptr<const live_actions::CompiledProfile> profile) override {
    const std::lock_guard lock(mutex_);
    profiles_.push_back(std::move(profile));
  }
  void start(std::uint32_t tts_timeout_ms) override {
    const std::lock_guard lock(mutex_);
    starts_.push_back(tts_timeout_ms);
  }
  std::vector<std::shared_ptr<const live_actions::CompiledProfile>> take_profiles() {
    const std::lock_guard lock(mutex_);
    return std::exchange(profiles_, {});
  }
  std::vector<std::uint32_t> take_starts() {
    const std::lock_guard lock(mutex_);
    return std::exchange(starts_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<const live_actions::CompiledProfile>> profiles_;
  std::vector<std::uint32_t> starts_;
};

inline std::string profile_text(const std::string& name, const std::string& games = "[]") {
  return R"({"schema": "live-profile/v1", "name": ")" + name + R"(", "games": )" + games +
         R"(, "rules": [{"rule_id": "r1", "name": "R", "enabled": true, "priority": 5, "cooldown_seconds": 0,)"
         R"( "trigger": {"type": "follow"}, "actions": [{"action_key": "wait", "params": {"ms": 10}}]}]})";
}

class ServiceFixture : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    active_.emplace(*repo_, sink_, runtime_port_, [this] {
      const std::lock_guard lock(game_mutex_);
      return current_game_;
    });
    profiles_.emplace(*repo_, *active_, sink_, [this] { return now_ms_.fetch_add(1) + 1; },
                      [this] { ++syncs_; });
  }

  // A stored profile row that the services accept as it is.
  void stored(const std::string& id, std::int64_t updated_at_ms, std::int64_t server_version = 0,
              const std::string& games = "[]", bool deleted = false) {
    ProfileRow row{id, json_of(profile_text(id, games)), server_version, server_version, updated_at_ms,
                   deleted || server_version == 0, deleted};
    row.doc["profile_id"] = id;
    ASSERT_TRUE(run(repo_->upsert_row(std::move(row))).has_value());
  }

  void set_current_game(std::optional<std::string> game) {
    const std::lock_guard lock(game_mutex_);
    current_game_ = std::move(game);
  }

  RecordingSink sink_;
  RecordingRuntime runtime_port_;
  std::mutex game_mutex_;
  std::optional<std::string> current_game_;
  std::optional<ActiveService> active_;
  std::optional<ProfilesService> profiles_;
  std::atomic<int> syncs_{0};
};

}  // namespace qv::app::live_profiles::testing
