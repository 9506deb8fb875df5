// qv/local_api/source_def.hpp - an overlay's data sources as declared, read and checked.
//
// A resolved sources object maps each source name to an object whose "op" picks what the source
// does ("sum", "unique", "board", "gauge", "last", "tally", "timer", "gate"). `compile_sources`
// reads it into one `SourceDef` per source, or answers the Spanish text of the first problem,
// which begins with the dotted path of the offending key ("sources.fight.add[1].on: un tipo de
// evento"). Texts that chat is compared with (poll options, word filters) are kept in the text
// form of `normalize_text`.
//
// Lives on: any thread (plain values; pure functions).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qv/local_api/overlay_source.hpp"

namespace qv::local_api {

// The event codes the sources read; their order is not the order of the live's event kinds.
enum class EventCode : std::uint8_t { Gift, Like, Comment, Follow, Share, Join, Subscribe, Viewers };

[[nodiscard]] std::optional<EventCode> event_code(std::string_view name) noexcept;
[[nodiscard]] std::string_view event_name(EventCode code) noexcept;

// What an event adds to a "sum" or a "board".
enum class ValueKind : std::uint8_t { One, GiftDiamondsTotal, GiftCount, LikeCount, LikeTotalMax };

enum class SourceScope : std::uint8_t { Live, Round };
enum class PerUser : std::uint8_t { All, Once };

struct EventFilter {
  std::optional<std::vector<std::string>> gift_ids;  // texts of digits
  std::optional<std::vector<std::string>> text_any;  // in text form
  std::uint64_t min_diamonds = 0;                     // 0: none
  friend bool operator==(const EventFilter&, const EventFilter&) = default;
};

enum class AddPer : std::uint8_t { Event, Diamond, Unit };

// One "add" rule of a timer: each counted unit of the event moves the end by `seconds_ms`.
struct AddRule {
  EventCode on = EventCode::Gift;
  AddPer per = AddPer::Event;
  std::uint64_t every = 1;  // read with per "unit" only
  std::int64_t seconds_ms = 0;  // never 0
  friend bool operator==(const AddRule&, const AddRule&) = default;
};

// Time added to a timer by an event in its last moments.
struct Snipe {
  std::vector<EventCode> on;
  std::int64_t last_ms = 0;
  std::int64_t add_ms = 0;
  friend bool operator==(const Snipe&, const Snipe&) = default;
};

namespace op {
struct Sum {
  ValueKind value = ValueKind::One;
  friend bool operator==(const Sum&, const Sum&) = default;
};
struct Unique {
  friend bool operator==(const Unique&, const Unique&) = default;
};
struct Board {
  ValueKind value = ValueKind::One;  // never LikeTotalMax
  std::uint8_t top = 10;             // 1..10
  friend bool operator==(const Board&, const Board&) = default;
};
struct Gauge {
  friend bool operator==(const Gauge&, const Gauge&) = default;
};
struct Last {
  std::uint8_t n = 1;  // 1..20
  friend bool operator==(const Last&, const Last&) = default;
};
struct Tally {
  std::vector<std::string> options;  // 2..6, in text form
  bool change_vote = false;
  friend bool operator==(const Tally&, const Tally&) = default;
};
struct Timer {
  std::vector<AddRule> add;  // at most 6
  std::optional<Snipe> snipe;
  std::int64_t initial_ms = 60'000;
  std::int64_t max_ms = 0;  // 0: no cap
  friend bool operator==(const Timer&, const Timer&) = default;
};
struct Gate {
  friend bool operator==(const Gate&, const Gate&) = default;
};
}  // namespace op

using SourceOp = std::variant<op::Sum, op::Unique, op::Board, op::Gauge, op::Last, op::Tally, op::Timer, op::Gate>;

struct SourceDef {
  std::vector<EventCode> on;  // each code once, in the order first given
  std::optional<std::string> when;  // a timer or gate of the same overlay
  EventFilter where;
  SourceOp op;
  std::uint64_t cooldown_ms = 0;
  SourceScope scope = SourceScope::Live;
  PerUser per_user = PerUser::All;
  friend bool operator==(const SourceDef&, const SourceDef&) = default;
};

// Source name to definition, ordered by name.
using SourceDefs = std::map<std::string, SourceDef, std::less<>>;

inline constexpr std::size_t kMaxSources = 8;

// The sources' definitions, or the Spanish text of the first problem.
[[nodiscard]] std::expected<SourceDefs, std::string> compile_sources(const JsonMap& sources);
// Nothing when the sources compile, else the text of `compile_sources`.
[[nodiscard]] std::optional<std::string> validate_sources(const JsonMap& sources);

}  // namespace qv::local_api
