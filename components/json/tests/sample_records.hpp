// sample_records.hpp - small records and enumerations with shapes, shared by the json tests.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "qv/json/json.hpp"

namespace qv::json_test {

struct Badges {
  bool moderator = false;
  std::uint32_t fan_club_level = 0;
  std::optional<std::string> note;
};
constexpr auto json_shape(std::type_identity<Badges>) {
  return qv::json::record<Badges>("Badges",
      qv::json::field("moderator", &Badges::moderator),
      qv::json::field("fan_club_level", &Badges::fan_club_level, qv::json::kDefault),
      qv::json::field("note", &Badges::note));
}

enum class EventType { Gift, Comment, Like };
constexpr auto json_shape(std::type_identity<EventType>) {
  return qv::json::enumeration<EventType>(
      {{"gift", EventType::Gift}, {"comment", EventType::Comment}, {"like", EventType::Like}});
}

enum class Mode { Once, Always };
constexpr auto json_shape(std::type_identity<Mode>) {
  return qv::json::enumeration<Mode>({{"once", Mode::Once}, {"always", Mode::Always}});
}

enum class Solo { Only };
constexpr auto json_shape(std::type_identity<Solo>) { return qv::json::enumeration<Solo>({{"only", Solo::Only}}); }

enum class Match { Exact, Contains, StartsWith };
constexpr auto json_shape(std::type_identity<Match>) {
  return qv::json::enumeration<Match>(
             {{"exact", Match::Exact}, {"contains", Match::Contains}, {"starts_with", Match::StartsWith}})
      .accept_index()
      .accept_empty_payload();
}

// Required fields first in declaration order, then optional ones: the order errors report.
struct User {
  std::string user_id;
  std::string name;
  Badges badges;
  std::optional<std::uint64_t> level;
};
constexpr auto json_shape(std::type_identity<User>) {
  return qv::json::record<User>("User",
      qv::json::field("user_id", &User::user_id),
      qv::json::field("name", &User::name),
      qv::json::field("badges", &User::badges),
      qv::json::field("level", &User::level));
}

struct Event {
  std::uint8_t v = 0;
  EventType type = EventType::Gift;
  bool test = false;
  std::optional<User> user;
  std::vector<std::string> tags;
  std::map<std::string, std::int64_t> counts;
};
constexpr auto json_shape(std::type_identity<Event>) {
  return qv::json::record<Event>("Event",
      qv::json::field("v", &Event::v),
      qv::json::field("type", &Event::type),
      qv::json::field("test", &Event::test),
      qv::json::field("user", &Event::user),
      qv::json::field("tags", &Event::tags, qv::json::kDefault),
      qv::json::field("counts", &Event::counts, qv::json::kDefault));
}

// One member of each scalar kind, all defaulted so that a test sets only the one it checks.
struct Numbers {
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  std::int8_t i8 = 0;
  std::int16_t i16 = 0;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  float f32 = 0;
  double f64 = 0;
  bool flag = false;
  std::string text;
};
constexpr auto json_shape(std::type_identity<Numbers>) {
  using qv::json::field;
  using qv::json::kDefault;
  return qv::json::record<Numbers>("Numbers",
      field("u8", &Numbers::u8, kDefault), field("u16", &Numbers::u16, kDefault),
      field("u32", &Numbers::u32, kDefault), field("u64", &Numbers::u64, kDefault),
      field("i8", &Numbers::i8, kDefault), field("i16", &Numbers::i16, kDefault),
      field("i32", &Numbers::i32, kDefault), field("i64", &Numbers::i64, kDefault),
      field("f32", &Numbers::f32, kDefault), field("f64", &Numbers::f64, kDefault),
      field("flag", &Numbers::flag, kDefault), field("text", &Numbers::text, kDefault));
}

struct Settings {
  std::uint32_t limit = 600;
  Mode mode = Mode::Once;
  qv::json::Value extra;
  std::optional<std::string> hint;
  std::optional<std::string> label;
};
constexpr auto json_shape(std::type_identity<Settings>) {
  return qv::json::record<Settings>("Settings",
      qv::json::field("limit", &Settings::limit, qv::json::kDefaultIfNull),
      qv::json::field("mode", &Settings::mode, qv::json::kDefault),
      qv::json::field("extra", &Settings::extra, qv::json::kDefault),
      qv::json::field("hint", &Settings::hint, qv::json::kOmitIfNone),
      qv::json::field("label", &Settings::label));
}

struct Single {
  std::uint64_t count = 0;
};
constexpr auto json_shape(std::type_identity<Single>) {
  return qv::json::record<Single>("Single", qv::json::field("count", &Single::count));
}

struct Pair {
  std::string kind;
  std::string value;
};
constexpr auto json_shape(std::type_identity<Pair>) {
  return qv::json::record<Pair>("Pair",
      qv::json::field("kind", &Pair::kind),
      qv::json::field("value", &Pair::value, qv::json::kDefault)).surplus_as_sequence();
}

// A record that contains itself, to reach any depth.
struct Tree {
  std::vector<Tree> children;
};
inline auto json_shape(std::type_identity<Tree>) {
  return qv::json::record<Tree>("Tree", qv::json::field("children", &Tree::children, qv::json::kDefault));
}

// A field with its own reader: a string, or a number kept as its digits.
struct Tagged {
  std::string tag;
};
constexpr auto json_shape(std::type_identity<Tagged>) {
  return qv::json::record<Tagged>("Tagged", qv::json::field("tag", &Tagged::tag, [](qv::json::NodeView view) {
    if (view.kind() == qv::json::Kind::Unsigned) {
      return std::expected<std::string, qv::json::ReadError>(std::to_string(view.unsigned_integer()));
    }
    return qv::json::read_node<std::string>(view);
  }));
}

// An untagged union with a custom shape: tried as a boolean, then a number, then a string.
struct Param {
  std::variant<bool, double, std::string> value;
};
std::expected<Param, qv::json::ReadError> read_param(qv::json::NodeView view);
qv::json::OrderedValue write_param(const Param& param);
constexpr auto json_shape(std::type_identity<Param>) { return qv::json::custom<Param>(&read_param, &write_param); }

struct Action {
  std::string key;
  std::map<std::string, Param> params;
};
constexpr auto json_shape(std::type_identity<Action>) {
  return qv::json::record<Action>("Action",
      qv::json::field("key", &Action::key), qv::json::field("params", &Action::params, qv::json::kDefault));
}

// An internally tagged union: {"type": "gift", ...members} or ["gift", ...member values].
struct GiftTrigger {
  std::string gift_id;
  std::uint64_t min_count = 1;
};
constexpr auto json_shape(std::type_identity<GiftTrigger>) {
  return qv::json::record<GiftTrigger>("variant Trigger::Gift",
      qv::json::field("gift_id", &GiftTrigger::gift_id),
      qv::json::field("min_count", &GiftTrigger::min_count)).surplus_as_sequence();
}
struct Trigger {
  std::optional<GiftTrigger> gift;  // none: a follow trigger
};
std::expected<Trigger, qv::json::ReadError> read_trigger(qv::json::NodeView view);
constexpr auto json_shape(std::type_identity<Trigger>) { return qv::json::custom<Trigger>(&read_trigger); }

}  // namespace qv::json_test
