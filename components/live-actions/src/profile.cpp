// qv/live_actions/profile.cpp - texts of the profile enumerations and the shared part of a rule.
#include "qv/live_actions/profile.hpp"

namespace qv::live_actions {

std::string_view as_str(TargetKind kind) noexcept {
  switch (kind) {
    case TargetKind::Any: return "any";
    case TargetKind::Process: return "process";
    case TargetKind::Title: return "title";
  }
  return "unknown";
}

std::string_view as_str(TtsPolicy policy) noexcept {
  switch (policy) {
    case TtsPolicy::Wait: return "wait";
    case TtsPolicy::Interrupt: return "interrupt";
    case TtsPolicy::Duck: return "duck";
  }
  return "unknown";
}

std::string_view as_str(RepeatMode mode) noexcept {
  switch (mode) {
    case RepeatMode::PerUnit: return "per_unit";
    case RepeatMode::Once: return "once";
  }
  return "unknown";
}

std::string_view as_str(AudienceRole role) noexcept {
  switch (role) {
    case AudienceRole::Follower: return "follower";
    case AudienceRole::Subscriber: return "subscriber";
    case AudienceRole::Moderator: return "moderator";
    case AudienceRole::TopGifter: return "top_gifter";
    case AudienceRole::FanClub: return "fan_club";
  }
  return "unknown";
}

Rule LocalRule::as_rule() const {
  return Rule{rule_id, name, enabled, priority, cooldown_seconds, trigger, actions};
}

}  // namespace qv::live_actions
