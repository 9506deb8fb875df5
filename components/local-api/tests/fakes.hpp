// fakes.hpp - stand-ins for the application's ports, recording what the local API asks of them.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qv/local_api/ports.hpp"
#include "qv/local_api/state.hpp"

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

// Keeps the one resolved row, so that later requests are answered from it.
class OneRowStore final : public KeyResolutionStore {
 public:
  std::expected<std::optional<Resolution>, std::string> get(const std::string&) override {
    std::lock_guard lock(mutex_);
    return row_;
  }
  std::expected<void, std::string> put(const std::string&, const Resolution& resolution) override {
    std::lock_guard lock(mutex_);
    row_ = resolution;
    return {};
  }
  std::expected<bool, std::string> remove(const std::string&) override { return false; }
  std::expected<std::vector<std::pair<std::string, Resolution>>, std::string> list() override { return {}; }

 private:
  std::mutex mutex_;
  std::optional<Resolution> row_;
};

// Answers the configurations the test put in `configs`.
class FakeConfigPort final : public ConfigPort {
 public:
  std::optional<CachedConfig> get(const text::Uuid& game_id) const override {
    std::lock_guard lock(mutex_);
    const auto found = configs.find(game_id);
    if (found == configs.end()) return std::nullopt;
    return found->second;
  }
  void put(const text::Uuid& game_id, CachedConfig config) {
    std::lock_guard lock(mutex_);
    configs[game_id] = std::move(config);
  }
  boost::asio::awaitable<std::expected<void, std::string>> ensure(text::Uuid game_id, std::int64_t version) override {
    std::lock_guard lock(mutex_);
    ensured.emplace_back(game_id, version);
    co_return std::expected<void, std::string>{};
  }
  mutable std::mutex mutex_;
  std::vector<std::pair<text::Uuid, std::int64_t>> ensured;
  std::map<text::Uuid, CachedConfig> configs;
};

// Keeps each game's state in memory; `fail_load` / `fail_save` make the next calls fail.
class FakeEngineStateStore final : public EngineStateStore {
 public:
  std::expected<EngineState, std::string> load(const text::Uuid& game_id) override {
    std::lock_guard lock(mutex_);
    if (fail_load) return std::unexpected(std::string("disk I/O error"));
    return states[game_id];
  }
  std::expected<void, std::string> save(const text::Uuid& game_id, const EngineState& state) override {
    std::lock_guard lock(mutex_);
    ++saves;
    if (fail_save) return std::unexpected(std::string("sin sesión"));
    states[game_id] = state;
    return {};
  }
  std::mutex mutex_;
  bool fail_load = false;
  bool fail_save = false;
  int saves = 0;
  std::map<text::Uuid, EngineState> states;
};

inline text::Uuid uuid(const char* text) { return *text::Uuid::parse_canonical(text); }

// Resolves `key` (every key when none is given) to one resolution; any other key is unknown.
class FixedResolver final : public KeyResolver {
 public:
  explicit FixedResolver(Resolution resolution, std::optional<std::string> key = std::nullopt)
      : resolution_(std::move(resolution)), key_(std::move(key)) {}
  boost::asio::awaitable<std::expected<Resolution, ResolveError>> resolve(std::string key) override {
    if (key_ && key != *key_) co_return std::unexpected(ResolveError::UnknownKey);
    co_return resolution_;
  }

 private:
  Resolution resolution_;
  std::optional<std::string> key_;
};

// A resolution of a test game with this id, name, platform and configuration version.
inline Resolution game_resolution(text::Uuid game_id, std::string name, GamePlatform platform,
                                  std::int64_t config_version = 0) {
  Resolution r;
  r.game_id = game_id;
  r.name = std::move(name);
  r.platform = platform;
  r.config_version = config_version;
  return r;
}

// The ports of a served test state: these live, configuration and clock, and a session store of
// its own.
inline LocalApiPorts served_ports(std::shared_ptr<LivePort> live, std::shared_ptr<ConfigPort> configs,
                                  std::shared_ptr<async::Clock> clock) {
  LocalApiPorts out;
  out.live = std::move(live);
  out.configs = std::move(configs);
  out.sessions = std::make_shared<FakeSessionStore>();
  out.clock = std::move(clock);
  return out;
}

}  // namespace qv::local_api::testing
