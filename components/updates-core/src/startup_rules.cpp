// qv/updates_core/startup_rules.cpp - upgrade detection and the restored banner.
#include "qv/updates_core/startup_rules.hpp"

namespace qv::updates_core {
namespace {

// Compares stored version texts by their parsed numbers at startup, to detect an upgrade and to
// decide whether a banner returns. Missing or unreadable text never counts as a match.
bool same_numbers(const std::optional<std::string>& text, const Version& version) {
  if (!text) return false;
  const auto parsed = parse_triple(*text);
  return parsed && *parsed == version;
}

}  // namespace

bool is_upgrade(const std::optional<std::string>& last_run_version, const Version& running) noexcept {
  if (!last_run_version) return false;
  const auto previous = parse_triple(*last_run_version);
  return previous && running > *previous;
}

std::optional<std::string> banner_to_restore(const UpdateSettings& settings, const Version& running) {
  if (!settings.confirmed_version) return std::nullopt;
  const auto confirmed = parse_triple(*settings.confirmed_version);
  if (!confirmed) return std::nullopt;
  // Only a version the user was already told about, or postponed, comes back.
  if (!same_numbers(settings.notice_shown_version, *confirmed) && !same_numbers(settings.postponed_version, *confirmed)) {
    return std::nullopt;
  }
  // After upgrading to 1.5.0, a confirmed 1.5.0 is no longer newer and its banner is dropped.
  if (!(*confirmed > running)) return std::nullopt;
  if (same_numbers(settings.rejected_version, *confirmed)) return std::nullopt;
  return to_string(*confirmed);
}

}  // namespace qv::updates_core
