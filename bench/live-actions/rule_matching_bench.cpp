// rule_matching_bench - the cost of one live event against a compiled profile of 100 rules.
//
// The profile mixes the trigger kinds a streamer uses (gift rules for many gift ids, any-gift
// thresholds, case-insensitive comment rules, likes every n, follow and the other kinds), with
// cooldowns, audiences and templated speech. Events cycle through gift streaks, plain gifts,
// comments, likes, follows and joins. Two figures per event:
//   - match only: match_rules over the profile's rules (trigger tests, order, template filling);
//   - full firing: fire_event (gift units, the cooling rules' shadows, matching, units and
//     cooldowns), with a host that queues every run.
// Each event is timed on its own (steady clock around the call, whose own cost is some 20 ns);
// the counters give the median and p99 of those times, and items_per_second the events per
// second on the one benchmark thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "qv/json/json.hpp"
#include "qv/live_actions/compile.hpp"
#include "qv/live_actions/firing.hpp"
#include "qv/live_actions/matching.hpp"
#include "qv/bench/percentile.hpp"

namespace {

namespace la = qv::live_actions;
using qv::live_actions::EventKind;

constexpr const char* kLive = "01890a5d-ac96-774b-bcce-b302099a8057";
// Length of the event cycle rather than a number of kinds: 64 is eight rounds of the eight-way
// switch in event_mix, which gives 24 gifts, 16 comments, 8 likes, 8 follows and 8 joins.
constexpr std::size_t kEventKinds = 64;

// Splices the trigger in as a complete JSON object and the extra text raw after the actions array,
// so extra must be empty or start with a comma. The index drives the variety: index 12 gives
// rule-1012, priority 12 % 11 = 1 and, as a multiple of 4, a cooldown of 2 s.
std::string rule_text(int index, const std::string& trigger, const std::string& extra) {
  const std::string id = "rule-" + std::to_string(1000 + index);
  return R"({"rule_id": ")" + id + R"(", "name": "Regla )" + std::to_string(index) + R"(", "enabled": true,)" +
         R"( "priority": )" + std::to_string(index % 11) + R"(, "cooldown_seconds": )" +
         std::to_string(index % 4 == 0 ? 2 : 0) + R"(, "trigger": )" + trigger +
         R"(, "actions": [{"action_key": "tts.say", "params": {"text": "Gracias {nombre} por {cantidad} {regalo}"}},)"
         R"( {"action_key": "sound.play",)"
         R"( "params": {"file": "/sonidos/aplausos.wav", "volume": 70, "start": "with_previous"}}])" +
         extra + "}";
}

// The groups add up to 30 + 20 + 25 + 10 + 15 = 100 rules, and index runs on across them so that
// rule ids stay unique. A changed group size must be balanced by another, or the count check at
// the end aborts.
la::CompiledProfile hundred_rule_profile() {
  std::string rules;
  const auto add = [&](const std::string& rule) { rules += (rules.empty() ? "" : ", ") + rule; };
  int index = 0;
  // These rules cover gift ids 5000 to 5029, while event_mix goes up to 5034, so a few gifts (i =
  // 32, 33 and 34) have no rule for their own id.
  for (int i = 0; i < 30; ++i, ++index) {
    add(rule_text(index,
                  R"({"type": "gift", "gift_id": ")" + std::to_string(5000 + i) +
                      R"(", "min_count": 1, "min_diamonds": 0})",
                  i % 3 == 0 ? R"(, "repeat": {"mode": "per_unit", "max": 5})" : ""));
  }
  for (int i = 0; i < 20; ++i, ++index) {
    add(rule_text(index,
                  R"({"type": "any_gift", "min_count": )" + std::to_string(1 + i) + R"(, "min_diamonds": )" +
                      std::to_string(i * 10) + "}",
                  i % 5 == 0 ? R"(, "repeat": {"mode": "once"}, "cooldown_user_seconds": 1)" : ""));
  }
  const char* matches[] = {"exact", "contains", "starts_with"};
  for (int i = 0; i < 25; ++i, ++index) {
    add(rule_text(index,
                  std::string(R"({"type": "comment", "match": ")") + matches[i % 3] + R"(", "text": "Palabra)" +
                      std::to_string(i) + R"(", "case_sensitive": )" + (i % 4 == 0 ? "true" : "false") + "}",
                  i % 6 == 0 ? R"(, "audience": ["subscriber", "moderator"])" : ""));
  }
  for (int i = 0; i < 10; ++i, ++index) {
    add(rule_text(index, R"({"type": "likes_every_n", "n": )" + std::to_string(50 * (i + 1)) + "}", ""));
  }
  const char* kinds[] = {"follow", "share", "subscribe", "join"};
  // Fifteen rules over four kinds make four each of follow, share and subscribe and three of join.
  // The event mix holds no share or subscribe.
  for (int i = 0; i < 15; ++i, ++index) {
    add(rule_text(index, std::string(R"({"type": ")") + kinds[i % 4] + R"("})", ""));
  }
  const std::string document = R"({"schema": "live-profile/v1", "name": "Bench", "rules": [)" + rules + "]}";
  auto value = qv::json::read_text<qv::json::Value>(document);
  auto compiled = la::compile_lenient(*value);
  // Stops the run if any rule was lost in compiling, since the figures would then describe a
  // smaller profile.
  if (!compiled || compiled->rules.size() != 100) std::abort();
  // The dereferenced result is not a plain local variable, so without the move the whole profile
  // would be copied.
  return std::move(*compiled);
}

qv::tiktok_decoder::LiveUser viewer(int i) {
  qv::tiktok_decoder::LiveUser user;
  user.user_id = std::to_string(6'800'000'000'000'000'000LL + i);
  user.unique_id = "viewer" + std::to_string(i);
  user.nickname = "Espectador " + std::to_string(i);
  user.badges.subscriber = i % 3 == 0;
  return user;
}

// A cycle of events; streak messages repeat their totals the way the live service sends them.
std::vector<la::RuleEvent> event_mix() {
  std::vector<la::RuleEvent> events;
  for (std::size_t i = 0; i < kEventKinds; ++i) {
    la::RuleEvent event;
    event.id = "tt:" + std::to_string(i);
    event.live_id = kLive;
    // Seven viewers against eight event cases: the two cycles share no factor, so each viewer
    // meets every case within 56 events.
    event.user = viewer(static_cast<int>(i % 7));
    switch (i % 8) {
      case 0:
      case 1:
      case 2: {
        event.kind = EventKind::Gift;
        qv::tiktok_decoder::LiveGift gift;
        gift.gift_id = std::to_string(5000 + i % 40);
        gift.name = "Regalo " + gift.gift_id;
        gift.count = 1;
        gift.diamonds_unit = 5;
        if (i % 8 != 2) {
          gift.streakable = true;
          // Totals rise along the cycle (i = 8 gives 3, i = 9 gives 4, i = 57 gives 20) and drop
          // back to 1 when it wraps. The five group names are shared by events with different gift
          // ids.
          const auto total = static_cast<std::uint32_t>(i / 3 + 1);
          gift.streak = qv::tiktok_decoder::LiveStreak{"g" + std::to_string(i % 5), total, i % 16 == 1};
        }
        event.gift = gift;
        break;
      }
      case 3:
      case 4:
        event.kind = EventKind::Comment;
        // The word stands in capitals in the middle of the text, so a rule's text is neither the
        // whole comment nor its start. Number 19 holds both "palabra19" and "palabra1" once case
        // is ignored, so one comment can suit two "contains" rules.
        event.comment = "  hola PALABRA" + std::to_string(i % 25) + " que tal el directo de hoy ";
        break;
      case 5:
        event.kind = EventKind::Like;
        event.like = qv::tiktok_decoder::LiveLike{15 + i % 30, 1000 + i};
        break;
      case 6: event.kind = EventKind::Follow; break;
      default: event.kind = EventKind::Join; break;
    }
    events.push_back(std::move(event));
  }
  return events;
}

// Answers with the full number of units asked for, so fire_event is told that nothing was turned
// away; the two sums feed the per-event counters.
class QueueEverything final : public la::FiringHost {
 public:
  void passed_audience(const la::RuleEvent&) override {}
  std::uint32_t queue(const la::Firing& firing) override {
    runs_ += firing.units;
    return firing.units;
  }
  void skip(const la::FiringSkip&) override { ++skips_; }
  std::uint64_t runs_ = 0;
  std::uint64_t skips_ = 0;
};

std::int64_t elapsed_ns(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since).count();
}

// Sorts the caller's samples in place, as the percentile lookup needs them in order, and turns
// nanoseconds into microseconds (2500 becomes 2.5). Call it after the loop: one iteration is one
// event, so the iteration count is the item count.
void report(benchmark::State& state, std::vector<std::int64_t>& samples_ns) {
  std::sort(samples_ns.begin(), samples_ns.end());
  const auto at = [&](double p) { return static_cast<double>(qv::bench::sorted_percentile(samples_ns, p)) / 1000.0; };
  state.counters["median_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_MatchRules(benchmark::State& state) {
  const la::CompiledProfile profile = hundred_rule_profile();
  const std::vector<la::RuleEvent> events = event_mix();
  la::RuleCooldowns cooldowns;
  la::LikeTotals likes;
  std::vector<std::int64_t> samples_ns;
  // Room for 4,194,304 samples (32 MiB), taken before the timed loop so that the vector does not
  // reallocate during it until that many are stored.
  samples_ns.reserve(1 << 22);
  std::int64_t now_ms = 1'800'000'000'000;
  std::size_t next = 0;
  for (auto _ : state) {
    const la::RuleEvent& event = events[next++ % events.size()];
    // Simulated time moves 10 ms per event, whatever the real speed, so a lap of 64 events spans
    // 640 ms.
    now_ms += 10;
    const auto before = std::chrono::steady_clock::now();
    la::MatchOutcome outcome = la::match_rules(profile.config.rules, cooldowns, likes, event, now_ms);
    // Keeps the compiler from dropping the unused result. The outcome lives to the end of the loop
    // body, so its destruction is outside the sample but inside the library's own timing.
    benchmark::DoNotOptimize(outcome);
    samples_ns.push_back(elapsed_ns(before));
  }
  report(state, samples_ns);
}

void BM_FireEvent(benchmark::State& state) {
  const la::CompiledProfile profile = hundred_rule_profile();
  const std::vector<la::RuleEvent> events = event_mix();
  // Kept across iterations, so later laps meet the state left by earlier ones, with the same event
  // ids and streak totals coming round again.
  la::FiringState firing;
  QueueEverything host;
  std::vector<std::int64_t> samples_ns;
  samples_ns.reserve(1 << 22);
  la::Instant now{};
  std::int64_t now_ms = 1'800'000'000'000;
  std::size_t next = 0;
  for (auto _ : state) {
    const la::RuleEvent& event = events[next++ % events.size()];
    // Both clocks must advance by the same step. At 10 ms per event, a 2 s cooldown spans 200
    // events, a little over three laps of the cycle.
    now += std::chrono::milliseconds(10);
    now_ms += 10;
    const auto before = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(la::fire_event(profile, event, firing, now, now_ms, host));
    samples_ns.push_back(elapsed_ns(before));
  }
  report(state, samples_ns);
  // Counts units rather than firings: one firing of 5 units adds 5. The host is local to this
  // call, so its sums cover the same iterations they are divided by.
  state.counters["runs_per_event"] = static_cast<double>(host.runs_) / static_cast<double>(state.iterations());
  state.counters["skips_per_event"] = static_cast<double>(host.skips_) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_MatchRules)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FireEvent)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
