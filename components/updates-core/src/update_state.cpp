// qv/updates_core/update_state.cpp - names and JSON form of the update state.
#include "qv/updates_core/update_state.hpp"

namespace qv::updates_core {
namespace {

// Gives the update state its outward form: fixed names for the enumerations and JSON objects built
// in a set member order. state_json builds the whole object and nests phase_json inside it, where
// the phase kind decides which members follow. Optional values become null instead of being left
// out, so a reader finds the same members for a given kind. The names are part of that format, so
// changing one changes what readers receive.
qv::json::OrderedValue optional_text(const std::optional<std::string>& text) {
  return text ? qv::json::OrderedValue(*text) : qv::json::OrderedValue(nullptr);
}

qv::json::OrderedValue optional_number(const std::optional<std::uint64_t>& number) {
  return number ? qv::json::OrderedValue(*number) : qv::json::OrderedValue(nullptr);
}

}  // namespace

std::string_view failure_name(UpdateFailure failure) noexcept {
  switch (failure) {
    case UpdateFailure::Network: return "network";
    case UpdateFailure::Signature: return "signature";
    case UpdateFailure::Server: return "server";
    case UpdateFailure::UnsupportedPlatform: return "unsupported_platform";
  }
  // Reached only by a value outside the enumeration. With no default label, compilers can warn
  // when a new enumerator lacks a case.
  return "server";
}

// The log spelling is kept apart from failure_name, whose text goes into the JSON.
std::string_view failure_log_name(UpdateFailure failure) noexcept {
  switch (failure) {
    case UpdateFailure::Network: return "Network";
    case UpdateFailure::Signature: return "Signature";
    case UpdateFailure::Server: return "Server";
    case UpdateFailure::UnsupportedPlatform: return "UnsupportedPlatform";
  }
  return "Server";
}

std::string_view phase_kind_name(PhaseKind kind) noexcept {
  switch (kind) {
    case PhaseKind::Idle: return "idle";
    case PhaseKind::Checking: return "checking";
    case PhaseKind::UpToDate: return "up_to_date";
    case PhaseKind::Available: return "available";
    case PhaseKind::Downloading: return "downloading";
    case PhaseKind::Installing: return "installing";
    case PhaseKind::DeferredLive: return "deferred_live";
    case PhaseKind::Postponed: return "postponed";
    case PhaseKind::Downloaded: return "downloaded";
    case PhaseKind::DownloadPaused: return "download_paused";
    case PhaseKind::Error: return "error";
  }
  // Falls back to the kind that carries no further members.
  return "idle";
}

qv::json::OrderedValue phase_json(const UpdatePhase& phase) {
  qv::json::OrderedValue out = qv::json::OrderedValue::object();
  out["kind"] = phase_kind_name(phase.kind);
  // Each kind writes just the fields that mean something for it. A download of 1.5.0 with 2048
  // bytes received and no known size gives kind, version, received 2048 and a null total.
  switch (phase.kind) {
    case PhaseKind::Idle:
    case PhaseKind::Checking:
    case PhaseKind::UpToDate: break;
    case PhaseKind::Available:
      out["version"] = phase.version;
      out["pub_date"] = optional_text(phase.pub_date);
      break;
    case PhaseKind::Downloading:
    case PhaseKind::DownloadPaused:
      out["version"] = phase.version;
      out["received"] = phase.received;
      out["total"] = optional_number(phase.total);
      break;
    case PhaseKind::Installing:
    case PhaseKind::DeferredLive:
    case PhaseKind::Postponed:
    case PhaseKind::Downloaded: out["version"] = phase.version; break;
    // The failure is written by name, and no version goes with it.
    case PhaseKind::Error: out["error"] = failure_name(phase.error); break;
  }
  return out;
}

qv::json::OrderedValue state_json(const UpdateState& state) {
  qv::json::OrderedValue out = qv::json::OrderedValue::object();
  out["current_version"] = state.current_version;
  out["last_check_at"] = optional_text(state.last_check_at);
  out["auto_check"] = state.auto_check;
  out["live_active"] = state.live_active;
  // The phase is a nested object under "state", beside the fields that hold in any phase.
  out["state"] = phase_json(state.state);
  out["banner_version"] = optional_text(state.banner_version);
  out["updated_version"] = optional_text(state.updated_version);
  // Readers can test "mandatory" for null; when it is an object, min_version is always filled
  // while the other three may be null.
  if (state.mandatory) {
    qv::json::OrderedValue mandatory = qv::json::OrderedValue::object();
    mandatory["min_version"] = state.mandatory->min_version;
    mandatory["latest_version"] = optional_text(state.mandatory->latest_version);
    mandatory["live_deadline_at"] = optional_text(state.mandatory->live_deadline_at);
    mandatory["retry_secs"] = optional_number(state.mandatory->retry_secs);
    out["mandatory"] = std::move(mandatory);
  } else {
    out["mandatory"] = nullptr;
  }
  return out;
}

// Carries the same version and date as the Available phase, but without a kind, since it stands on
// its own.
qv::json::OrderedValue notice_json(std::string_view version, const std::optional<std::string>& pub_date) {
  qv::json::OrderedValue out = qv::json::OrderedValue::object();
  out["version"] = version;
  out["pub_date"] = optional_text(pub_date);
  return out;
}

}  // namespace qv::updates_core
