// fakes.hpp - stand-ins for the application's ports, recording what the local API asks of them.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qv/local_api/ports.hpp"

namespace qv::local_api::testing {

class FakeLivePort final : public LivePort {
 public:
  std::optional<CurrentLive> current_live() const override {
    std::lock_guard lock(mutex_);
    return live;
  }
  TiktokState tiktok_state() const override { return TiktokState::Streaming; }
  ControlTransport control_transport() const override { return ControlTransport::Websocket; }
  std::vector<text::Uuid> live_game_ids() const override {
    std::lock_guard lock(mutex_);
    return game_ids;
  }
  std::optional<LiveCounters> live_counters() const override { return std::nullopt; }

  void set(std::optional<CurrentLive> next, std::vector<text::Uuid> ids = {}) {
    std::lock_guard lock(mutex_);
    live = std::move(next);
    game_ids = std::move(ids);
  }

 private:
  mutable std::mutex mutex_;
  std::optional<CurrentLive> live;
  std::vector<text::Uuid> game_ids;
};

// One line per call: "open <session> <live> <game> <platform>" or "close <session> <ended_at_ms>".
class FakeSessionStore final : public SessionStore {
 public:
  void open(const text::Uuid& session, const text::Uuid& live, const text::Uuid& game, GamePlatform platform) override {
    std::lock_guard lock(mutex_);
    calls_.push_back({true, session, live, game, platform, 0});
  }
  void close(const text::Uuid& session, std::int64_t ended_at_ms) override {
    std::lock_guard lock(mutex_);
    calls_.push_back({false, session, {}, {}, GamePlatform::None, ended_at_ms});
  }

  struct Call {
    bool open;
    text::Uuid session;
    text::Uuid live;
    text::Uuid game;
    GamePlatform platform;
    std::int64_t ended_at_ms;
  };
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

class FakeConfigPort final : public ConfigPort {
 public:
  std::optional<CachedConfig> get(const text::Uuid&) const override { return std::nullopt; }
  boost::asio::awaitable<std::expected<void, std::string>> ensure(text::Uuid game_id, std::int64_t version) override {
    std::lock_guard lock(mutex_);
    ensured.emplace_back(game_id, version);
    co_return std::expected<void, std::string>{};
  }
  std::mutex mutex_;
  std::vector<std::pair<text::Uuid, std::int64_t>> ensured;
};

inline text::Uuid uuid(const char* text) { return *text::Uuid::parse_canonical(text); }

}  // namespace qv::local_api::testing
