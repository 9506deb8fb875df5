// qv/live_actions/rule_json.cpp - the irregular JSON forms of a rule: the untagged parameter value
// and the internally tagged trigger.
#include <array>
#include <optional>

#include "qv/json/error_text.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/live_actions/rule.hpp"

namespace qv::live_actions {
namespace {

using json::Kind;
using json::NodeView;
using json::ReadError;

constexpr std::array<std::string_view, 8> kTriggerTypes = {
    "gift", "any_gift", "comment", "likes_every_n", "follow", "share", "subscribe", "join"};

// The tag names a variant by its text or by its position; nothing else names one.
std::expected<TriggerType, ReadError> read_trigger_type(NodeView tag) {
  if (tag.kind() == Kind::String) {
    for (std::size_t i = 0; i < kTriggerTypes.size(); ++i) {
      if (kTriggerTypes[i] == tag.string()) return static_cast<TriggerType>(i);
    }
    return std::unexpected(json::unknown_variant(tag.string(), kTriggerTypes));
  }
  if (tag.kind() == Kind::Unsigned) {
    if (tag.unsigned_integer() < kTriggerTypes.size()) return static_cast<TriggerType>(tag.unsigned_integer());
    return std::unexpected(json::invalid_value(tag, "variant index 0 <= i < 8"));
  }
  return std::unexpected(json::invalid_type(tag, "variant identifier"));
}

template <class Variant>
std::expected<Trigger, ReadError> read_variant_members(NodeView members) {
  auto read = json::read_node<Variant>(members);
  if (!read) return std::unexpected(std::move(read.error()));
  return Trigger{std::move(*read)};
}

}  // namespace

std::expected<ParamValue, ReadError> read_param_value(NodeView view) {
  switch (view.kind()) {
    case Kind::Boolean: return ParamValue{view.boolean()};
    case Kind::Unsigned: return ParamValue{view.unsigned_integer()};
    case Kind::Integer: return ParamValue{view.integer()};
    case Kind::Float: return ParamValue{view.floating()};
    case Kind::String: return ParamValue{std::string(view.string())};
    default: return std::unexpected(ReadError{"data did not match any variant of untagged enum ParamValue"});
  }
}

std::expected<Trigger, ReadError> read_trigger(NodeView view) {
  const Kind kind = view.kind();
  if (kind != Kind::Object && kind != Kind::Array) {
    return std::unexpected(json::invalid_type(view, "internally tagged enum Trigger"));
  }
  std::optional<NodeView> tag;
  NodeView members = view;
  if (kind == Kind::Array) {
    if (view.size() > 0) tag = view.element(0);
    members = view.tail(1);
  } else {
    static_cast<void>(view.each_member([&](std::string_view key, NodeView value) -> std::expected<void, ReadError> {
      if (key == "type") tag = value;
      return {};
    }));
  }
  if (!tag) return std::unexpected(json::missing_field("type"));
  auto type = read_trigger_type(*tag);
  if (!type) return std::unexpected(std::move(type.error()));
  // In the object form the variant's reader skips `type` with the other undeclared members.
  switch (*type) {
    case TriggerType::Gift: return read_variant_members<GiftTrigger>(members);
    case TriggerType::AnyGift: return read_variant_members<AnyGiftTrigger>(members);
    case TriggerType::Comment: return read_variant_members<CommentTrigger>(members);
    case TriggerType::LikesEveryN: return read_variant_members<LikesEveryNTrigger>(members);
    case TriggerType::Follow: return Trigger{FollowTrigger{}};
    case TriggerType::Share: return Trigger{ShareTrigger{}};
    case TriggerType::Subscribe: return Trigger{SubscribeTrigger{}};
    case TriggerType::Join: return Trigger{JoinTrigger{}};
  }
  return std::unexpected(json::invalid_value(*tag, "variant index 0 <= i < 8"));
}

}  // namespace qv::live_actions
