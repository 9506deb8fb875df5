// qv/live_actions/rule.cpp - texts of the rule enumerations and number access of parameters.
#include "qv/live_actions/rule.hpp"

namespace qv::live_actions {

std::optional<double> ParamValue::number() const noexcept {
  if (const auto* u = std::get_if<std::uint64_t>(&value)) return static_cast<double>(*u);
  if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&value)) return *d;
  return std::nullopt;
}

std::string_view as_str(TriggerType type) noexcept {
  switch (type) {
    case TriggerType::Gift: return "gift";
    case TriggerType::AnyGift: return "any_gift";
    case TriggerType::Comment: return "comment";
    case TriggerType::LikesEveryN: return "likes_every_n";
    case TriggerType::Follow: return "follow";
    case TriggerType::Share: return "share";
    case TriggerType::Subscribe: return "subscribe";
    case TriggerType::Join: return "join";
  }
  return "unknown";
}

std::string_view as_str(CommentMatch match) noexcept {
  switch (match) {
    case CommentMatch::Exact: return "exact";
    case CommentMatch::Contains: return "contains";
    case CommentMatch::StartsWith: return "starts_with";
  }
  return "unknown";
}

}  // namespace qv::live_actions
