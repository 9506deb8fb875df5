// qv/local_api/dispatcher.cpp - reading, evaluating and appending each event for every game.
#include "qv/local_api/dispatcher.hpp"

#include <expected>
#include <utility>

#include "log_throttle.hpp"
#include "qv/async/wake_batch.hpp"
#include "qv/live_actions/rule.hpp"
#include "qv/local_api/event_record.hpp"
#include "qv/local_api/game_config.hpp"
#include "qv/log/log.hpp"

namespace qv::local_api {
namespace {

constexpr log::Target kLog{"local_api"};
constexpr std::int64_t kWarningWindowMs = 60'000;

}  // namespace

struct GameFeedEntry::ParsedConfig {
  std::int64_t config_version = 0;
  std::string updated_at;
  std::expected<GameRules, std::string> rules;
};

GameFeedEntry::GameFeedEntry(const text::Uuid& game_id, std::string name, std::int64_t epoch_ms)
    : feed_(epoch_ms), game_id_text_(std::make_shared<const std::string>(game_id.to_string())),
      name_(std::move(name)) {}

GameFeedEntry::~GameFeedEntry() = default;

std::string GameFeedEntry::name() const {
  std::lock_guard lock(name_mutex_);
  return name_;
}

void GameFeedEntry::set_name(std::string name) {
  std::lock_guard lock(name_mutex_);
  name_ = std::move(name);
}

namespace {

// One game's rule evaluation, run by the store on the game's memory: the actions the rules chose,
// and only the event's own live keeping its like counts (older lives' would grow the memory for
// ever; a test event changes nothing).
class RuleEdit final : public EngineStateEdit {
 public:
  RuleEdit(const Event& event, const PreparedEvent& prepared) : event_(event), prepared_(prepared) {}

  // Made ready for the next game: only its rules that the event can reach fire or count; `keeper`
  // keeps them alive for the actions that share their parameters.
  void reset(const GameRules& rules, std::shared_ptr<const void> keeper, std::int64_t now_ms) {
    rules_ = &rules.reached_by(prepared_.event);
    keeper_ = std::move(keeper);
    now_ms_ = now_ms;
    actions.clear();
  }

  void apply(EngineState& state, EngineStateChange& change) override {
    static_cast<void>(apply_rules(*rules_, keeper_, state, prepared_, now_ms_, actions, change, counting_));
    if (event_.test) return;
    for (auto live = state.counters.begin(); live != state.counters.end();) {
      if (live->first == event_.live_id) {
        ++live;
        continue;
      }
      for (const auto& counted : live->second) change.removed_counters.emplace_back(live->first, counted.first);
      live = state.counters.erase(live);
    }
  }

  std::vector<DispatchedAction> actions;

 private:
  const Event& event_;
  const PreparedEvent& prepared_;
  const RuleList* rules_ = nullptr;
  std::shared_ptr<const void> keeper_;
  std::int64_t now_ms_ = 0;
  live_actions::CountingMatch counting_;
};

}  // namespace

Dispatcher::Dispatcher(std::shared_ptr<ConfigPort> configs, std::shared_ptr<EngineStateStore> engine_state,
                       std::shared_ptr<async::Clock> clock)
    : configs_(std::move(configs)), engine_state_(std::move(engine_state)), clock_(std::move(clock)),
      throttle_(std::make_unique<LogThrottle>(kWarningWindowMs)) {}

Dispatcher::~Dispatcher() = default;

std::shared_ptr<GameFeedEntry> Dispatcher::game_feed_for(const text::Uuid& game_id, std::string name) {
  {
    std::shared_lock lock(feeds_mutex_);
    if (const auto found = feeds_.find(game_id); found != feeds_.end()) {
      found->second->set_name(std::move(name));
      return found->second;
    }
  }
  std::unique_lock lock(feeds_mutex_);
  auto [slot, fresh] = feeds_.try_emplace(game_id);
  if (fresh) {
    slot->second = std::make_shared<GameFeedEntry>(game_id, std::move(name), clock_->now_ms());
    games_ = std::make_shared<const GameList>(feeds_.begin(), feeds_.end());
  } else {
    slot->second->set_name(std::move(name));
  }
  return slot->second;
}

std::shared_ptr<GameFeedEntry> Dispatcher::find(const text::Uuid& game_id) const {
  std::shared_lock lock(feeds_mutex_);
  const auto found = feeds_.find(game_id);
  return found == feeds_.end() ? nullptr : found->second;
}

void Dispatcher::warn(const text::Uuid& game_id, std::string_view key, std::string_view error) {
  const auto left_out = throttle_->admit(game_id.to_string() + " " + std::string(key), clock_->mono_ms());
  if (!left_out) return;
  if (error.empty()) {
    kLog.warn(key, {{"game_id", game_id.to_string()}, {"left_out", *left_out}});
  } else {
    kLog.warn(key, {{"game_id", game_id.to_string()}, {"error", error}, {"left_out", *left_out}});
  }
}

const GameRules* Dispatcher::rules_for(const text::Uuid& game_id, GameFeedEntry& entry) {
  std::optional<CachedConfig> cached = configs_->get(game_id);
  if (!cached || !cached->config) {
    entry.parsed_.reset();
    warn(game_id, "local_api.config.missing", {});
    return nullptr;
  }
  auto& parsed = entry.parsed_;
  if (!parsed || parsed->config_version != cached->config_version || parsed->updated_at != cached->updated_at) {
    auto config = read_game_config(*cached->config);
    std::expected<GameRules, std::string> rules =
        config ? std::expected<GameRules, std::string>(GameRules(std::move(config->rules)))
               : std::unexpected(std::move(config.error()));
    parsed = std::make_shared<const GameFeedEntry::ParsedConfig>(
        GameFeedEntry::ParsedConfig{cached->config_version, cached->updated_at, std::move(rules)});
  }
  if (!parsed->rules) {
    warn(game_id, "local_api.config.invalid", parsed->rules.error());
    return nullptr;
  }
  return &*parsed->rules;
}

std::optional<DispatchSummary> Dispatcher::dispatch(const json::Value& event_value) {
  auto event = read_event(event_value);
  if (event && !event_value.is_object()) event = std::unexpected(std::string("the event record is not an object"));
  if (!event) {
    kLog.warn("local_api.event.invalid", {{"error", event.error()}});
    return std::nullopt;
  }
  std::shared_ptr<const GameList> games;
  {
    std::shared_lock lock(feeds_mutex_);
    games = games_;
  }
  DispatchSummary summary;
  summary.games.reserve(games->size());
  // What every game's evaluation and copy start from, made once per event. The shared body already
  // holds the two members each game has its own of.
  const PreparedEvent prepared = prepare_event(rule_event_of(*event));
  json::Value body = event_value;
  strip_roblox_image_id(body);
  body["game_id"] = nullptr;
  body["actions"] = nullptr;
  const SharedEvent shared = std::make_shared<const EventBody>(std::move(body));
  RuleEdit edit(*event, prepared);
  // The sessions and polls of every game are woken together once each game has its copy: one
  // hand-off per event, not one per game, from the thread that dispatches.
  const async::WakeBatch woken;
  for (const auto& [game_id, entry] : *games) {
    std::lock_guard dispatching(entry->dispatch_mutex_);
    std::vector<DispatchedAction> chosen;
    const std::int64_t now_ms = clock_->now_ms();
    if (const auto* rules = rules_for(game_id, *entry)) {
      edit.reset(*rules, entry->parsed_, now_ms);
      const EngineStateUpdate updated = engine_state_->update(game_id, edit);
      if (updated.load_failed) {
        warn(game_id, "local_api.engine_state.load_failed", *updated.load_failed);
      } else {
        if (updated.save_failed) warn(game_id, "local_api.engine_state.save_failed", *updated.save_failed);
        chosen = std::move(edit.actions);
      }
    }
    auto actions = std::make_shared<const ChosenActions>(std::move(chosen));
    entry->feed().append(shared, GameMembers{entry->game_id_text_, actions}, now_ms);
    summary.games.push_back(GameResult{game_id, entry->name(), std::move(actions)});
  }
  summary.event = event_value;
  summary.event.erase("actions");
  summary.event["game_id"] = nullptr;
  return summary;
}

}  // namespace qv::local_api
