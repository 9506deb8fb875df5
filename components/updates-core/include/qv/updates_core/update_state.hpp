// qv/updates_core/update_state.hpp - the update state the UI sees, and its JSON form.
//
// `state_json` writes exactly the keys of the published record, in order: current_version,
// last_check_at, auto_check, live_active, state, banner_version, updated_version, mandatory. The
// phase is an object whose "kind" comes first, followed only by that phase's own keys; absent
// optional values are null.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/json/value.hpp"

namespace qv::updates_core {

// Values are only ever appended.
enum class UpdateFailure : std::uint8_t { Network, Signature, Server, UnsupportedPlatform };

// "network", "signature", "server", "unsupported_platform".
[[nodiscard]] std::string_view failure_name(UpdateFailure failure) noexcept;
// "Network", "Signature", "Server", "UnsupportedPlatform" (log fields).
[[nodiscard]] std::string_view failure_log_name(UpdateFailure failure) noexcept;

enum class PhaseKind : std::uint8_t {
  Idle,
  Checking,
  UpToDate,
  Available,       // version, pub_date
  Downloading,     // version, received, total
  Installing,      // version
  DeferredLive,    // version
  Postponed,       // version
  Downloaded,      // version
  DownloadPaused,  // version, received, total
  Error,           // error
};

// "idle", "checking", "up_to_date", "available", ...
[[nodiscard]] std::string_view phase_kind_name(PhaseKind kind) noexcept;

struct UpdatePhase {
  PhaseKind kind = PhaseKind::Idle;
  std::string version;
  std::optional<std::string> pub_date;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  UpdateFailure error = UpdateFailure::Server;

  [[nodiscard]] static UpdatePhase of(PhaseKind kind) {
    UpdatePhase phase;
    phase.kind = kind;
    return phase;
  }
  [[nodiscard]] static UpdatePhase with_version(PhaseKind kind, std::string version) {
    UpdatePhase phase = of(kind);
    phase.version = std::move(version);
    return phase;
  }
  [[nodiscard]] static UpdatePhase available(std::string version, std::optional<std::string> pub_date) {
    UpdatePhase phase = with_version(PhaseKind::Available, std::move(version));
    phase.pub_date = std::move(pub_date);
    return phase;
  }
  [[nodiscard]] static UpdatePhase progress(PhaseKind kind, std::string version, std::uint64_t received,
                                            std::optional<std::uint64_t> total) {
    UpdatePhase phase = with_version(kind, std::move(version));
    phase.received = received;
    phase.total = total;
    return phase;
  }
  [[nodiscard]] static UpdatePhase failed(UpdateFailure failure) {
    UpdatePhase phase = of(PhaseKind::Error);
    phase.error = failure;
    return phase;
  }

  friend bool operator==(const UpdatePhase&, const UpdatePhase&) = default;
};

struct MandatoryView {
  std::string min_version;
  std::optional<std::string> latest_version;
  std::optional<std::string> live_deadline_at;
  std::optional<std::uint64_t> retry_secs;

  friend bool operator==(const MandatoryView&, const MandatoryView&) = default;
};

struct UpdateState {
  std::string current_version;
  std::optional<std::string> last_check_at;
  bool auto_check = true;
  bool live_active = false;
  UpdatePhase state;
  std::optional<std::string> banner_version;
  std::optional<std::string> updated_version;
  std::optional<MandatoryView> mandatory;

  friend bool operator==(const UpdateState&, const UpdateState&) = default;
};

[[nodiscard]] qv::json::OrderedValue phase_json(const UpdatePhase& phase);
[[nodiscard]] qv::json::OrderedValue state_json(const UpdateState& state);

// The payload of "updates://notice": {"version", "pub_date"}.
[[nodiscard]] qv::json::OrderedValue notice_json(std::string_view version, const std::optional<std::string>& pub_date);

}  // namespace qv::updates_core
