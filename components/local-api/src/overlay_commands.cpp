// local_api/overlay_commands.cpp - reading and running an overlay's action commands.
#include "qv/local_api/overlay_commands.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "overloaded.hpp"
#include "saturating.hpp"

namespace qv::local_api {
namespace {

using Error = std::unexpected<std::string>;

// Reads an overlay's action commands from JSON and applies them to its runtime state.
// parse_overlay_command turns the whole list into typed commands or fails without a partial
// result, and run_overlay_commands then applies them in order with one shared time. Commands find
// their target by source name, and what they do depends on whether that source holds a timer or a
// gate. Seconds in the JSON become milliseconds during parsing, so the running half deals in
// milliseconds alone.
std::expected<std::string, std::string> read_source(const json::Value& element) {
  const auto found = element.find("source");
  if (found == element.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
    return Error("falta source");
  }
  return found->get<std::string>();
}

// "seconds" as a JSON integer within [low, high]; none when absent or null and not `required`.
std::expected<std::optional<std::int64_t>, std::string> read_seconds(const json::Value& element, std::int64_t low,
                                                                   std::int64_t high, bool required) {
  const auto found = element.find("seconds");
  if (found == element.end() || found->is_null()) {
    if (required) return Error("falta seconds");
    return std::nullopt;
  }
  const auto out_of_range = [&] { return Error(fmt::format("seconds entre {} y {}", low, high)); };
  // Unsigned values come first because is_number_integer is true for them as well. The upper bound
  // is compared before the cast, so a value above the signed range cannot wrap into a negative
  // one; this needs high to be non-negative.
  if (found->is_number_unsigned()) {
    const auto n = found->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(high)) return out_of_range();
    if (static_cast<std::int64_t>(n) < low) return out_of_range();
    return static_cast<std::int64_t>(n) * 1000;
  }
  // Negative numbers arrive here: for add, -30 is within -86400 to 86400 and becomes -30000.
  if (found->is_number_integer()) {
    const auto n = found->get<std::int64_t>();
    if (n < low || n > high) return out_of_range();
    return n * 1000;
  }
  // Fractions, strings and other types get the same range message, so 1.5 is refused and not
  // rounded.
  return out_of_range();
}

std::expected<OverlayCommand, std::string> parse_one(const json::Value& element) {
  // The object test is repeated on the next line because end() only stands in when the element is
  // not an object, where find must not be relied on.
  const auto cmd = element.is_object() ? element.find("cmd") : element.end();
  const std::string name = element.is_object() && cmd != element.end() && cmd->is_string() ? cmd->get<std::string>() : "";
  const auto unknown = [&] { return Error(fmt::format("orden «{}»", name)); };
  if (name.empty()) return unknown();
  if (name == "new_round") return command::NewRound{};
  if (name == "reset") {
    // The source is optional here, unlike for the commands below; without a string source the
    // reset covers all sources.
    const auto source = element.find("source");
    if (source != element.end() && source->is_string()) return command::Reset{source->get<std::string>()};
    return command::Reset{};
  }
  const bool known = name == "add" || name == "start" || name == "open" || name == "pause" || name == "resume" ||
                     name == "end" || name == "close";
  // Checked before the source, so a misspelt command reports its own name and not a missing
  // source.
  if (!known) return unknown();
  std::expected<std::string, std::string> source = read_source(element);
  if (!source) return Error(std::move(source.error()));
  if (name == "add") {
    auto seconds = read_seconds(element, -86'400, 86'400, true);
    if (!seconds) return Error(std::move(seconds.error()));
    // The double dereference holds because required was true, so a successful read always carries
    // a value.
    return command::Add{std::move(*source), **seconds};
  }
  if (name == "start" || name == "open") {
    auto seconds = read_seconds(element, 1, 604'800, false);
    if (!seconds) return Error(std::move(seconds.error()));
    // The optional is passed on as it is; when it is empty the timer's defined initial length is
    // used at run time.
    return command::Start{std::move(*source), *seconds};
  }
  if (name == "pause") return command::Pause{std::move(*source)};
  if (name == "resume") return command::Resume{std::move(*source)};
  // Only "end" and "close" are left here. A name added to known without a branch of its own would
  // also become an End.
  return command::End{std::move(*source)};
}

Error not_timed(std::string_view name) { return Error(fmt::format("«{}» no es un timer o gate", name)); }

// The pointer leads into runtime.states and holds only while that entry exists. A gate is refused,
// so pause and resume work on timers alone.
std::expected<state::Timer*, std::string> find_timer(OverlayRuntime& runtime, std::string_view name) {
  std::expected<SourceState*, std::string> source = find_source(runtime, name);
  if (!source) return Error(std::move(source.error()));
  auto* timer = std::get_if<state::Timer>(&(*source)->op);
  if (!timer) return not_timed(name);
  return timer;
}

std::expected<void, std::string> run_one(OverlayRuntime& runtime, const OverlayCommand& command, std::int64_t now) {
  return std::visit(
      Overloaded{
          [&](const command::NewRound&) -> std::expected<void, std::string> {
            // The round number and its start time move on even when no source has Round scope;
            // sources of other scopes keep their state.
            ++runtime.round;
            runtime.round_started_at_ms = now;
            for (auto& [name, source] : runtime.states) {
              if (source.def.scope == SourceScope::Round) reset_source(source);
            }
            return {};
          },
          [&](const command::Reset& reset) -> std::expected<void, std::string> {
            if (!reset.source) {
              for (auto& [name, source] : runtime.states) reset_source(source);
              return {};
            }
            std::expected<SourceState*, std::string> source = find_source(runtime, *reset.source);
            if (!source) return Error(std::move(source.error()));
            reset_source(**source);
            return {};
          },
          [&](const command::Start& start) -> std::expected<void, std::string> {
            std::expected<SourceState*, std::string> source = find_source(runtime, start.source);
            if (!source) return Error(std::move(source.error()));
            // A gate has no length, so any seconds given with the command are ignored.
            if (auto* gate = std::get_if<state::Gate>(&(*source)->op)) {
              gate->status = TimedStatus::Running;
              gate->started_at_ms = now;
              return {};
            }
            auto* timer = std::get_if<state::Timer>(&(*source)->op);
            if (!timer) return not_timed(start.source);
            // Given seconds win over the defined initial length, and both are raised to at least
            // 1000 ms: 90 seconds give 90000, an initial length of 0 gives 1000. std::get relies
            // on the definition and the state being of the same kind.
            const std::int64_t length =
                std::max<std::int64_t>(1000, start.seconds_ms.value_or(std::get<op::Timer>((*source)->def.op).initial_ms));
            // A start begins afresh whatever the status was, so a running or paused timer loses
            // its remaining and added time.
            timer->units.clear();
            timer->ends_at_ms = sat_add(now, length);
            timer->remaining_ms = 0;
            timer->added_ms = 0;
            timer->started_at_ms = now;
            timer->status = TimedStatus::Running;
            return {};
          },
          [&](const command::Add& add) -> std::expected<void, std::string> {
            std::expected<SourceState*, std::string> source = find_source(runtime, add.source);
            if (!source) return Error(std::move(source.error()));
            auto* timer = std::get_if<state::Timer>(&(*source)->op);
            if (!timer) return not_timed(add.source);
            timer_add(*timer, std::get<op::Timer>((*source)->def.op).max_ms, add.seconds_ms, now, true);
            return {};
          },
          [&](const command::Pause& pause) -> std::expected<void, std::string> {
            std::expected<state::Timer*, std::string> timer = find_timer(runtime, pause.source);
            if (!timer) return Error(std::move(timer.error()));
            state::Timer& t = **timer;
            // settle_timer must run before the status is read, as it works on the timer with the
            // current time. Pausing a timer that is not running succeeds without a change.
            if (settle_timer(t, now) || t.status != TimedStatus::Running) return {};
            // The deadline is traded for the time left: ending at 100000 and paused at 70000
            // leaves 30000. Resuming at 500000 then sets the end to 530000, so the pause costs
            // nothing.
            t.remaining_ms = sat_sub(t.ends_at_ms, now);
            t.status = TimedStatus::Paused;
            return {};
          },
          [&](const command::Resume& resume) -> std::expected<void, std::string> {
            std::expected<state::Timer*, std::string> timer = find_timer(runtime, resume.source);
            if (!timer) return Error(std::move(timer.error()));
            state::Timer& t = **timer;
            // Resuming a timer that is not paused is no error, and its deadline stays as it is.
            if (t.status != TimedStatus::Paused) return {};
            t.ends_at_ms = sat_add(now, t.remaining_ms);
            t.status = TimedStatus::Running;
            return {};
          },
          [&](const command::End& end) -> std::expected<void, std::string> {
            std::expected<SourceState*, std::string> source = find_source(runtime, end.source);
            if (!source) return Error(std::move(source.error()));
            if (auto* gate = std::get_if<state::Gate>(&(*source)->op)) {
              // Only a running gate ends; in other states the command succeeds and changes
              // nothing.
              if (gate->status == TimedStatus::Running) gate->status = TimedStatus::Ended;
              return {};
            }
            auto* timer = std::get_if<state::Timer>(&(*source)->op);
            if (!timer) return not_timed(end.source);
            if (settle_timer(*timer, now)) return {};
            // A paused timer can be ended too. Its remaining time is cleared, and the end is set
            // to now in place of the old deadline.
            if (timer->status == TimedStatus::Running || timer->status == TimedStatus::Paused) {
              timer->status = TimedStatus::Ended;
              timer->ends_at_ms = now;
              timer->remaining_ms = 0;
            }
            return {};
          },
      },
      command);
}

}  // namespace

// The first bad element ends the parse, so a list with a mistake in it runs none of its commands.
std::expected<std::vector<OverlayCommand>, std::string> parse_overlay_command(const json::Value::array_t& list) {
  std::vector<OverlayCommand> commands;
  for (const json::Value& element : list) {
    std::expected<OverlayCommand, std::string> command = parse_one(element);
    if (!command) return Error(std::move(command.error()));
    commands.push_back(std::move(*command));
  }
  return commands;
}

// Stops at the first command that fails. Those before it stay applied, as nothing is rolled back,
// so a caller that gets an error must expect a changed runtime.
std::expected<void, std::string> run_overlay_commands(OverlayRuntime& runtime, const std::vector<OverlayCommand>& commands,
                                                     std::int64_t now_ms) {
  for (const OverlayCommand& command : commands) {
    std::expected<void, std::string> done = run_one(runtime, command, now_ms);
    if (!done) return done;
  }
  return {};
}

// Returns a pointer into the map, not a copy, so changes made through it reach the runtime
// directly.
std::expected<SourceState*, std::string> find_source(OverlayRuntime& runtime, std::string_view name) {
  const auto found = runtime.states.find(name);
  if (found == runtime.states.end()) return Error(fmt::format("la fuente «{}» no existe", name));
  return &found->second;
}

}  // namespace qv::local_api
