// capture/gates/flags_gate.hpp - keeps the observer-mode switch in step with the user's cloud flags.
//
// On the current session state and on every change: a user who is not fully signed in turns the
// switch off; a signed-in user's flags are fetched ("/v1/flags/me" through the authenticated
// wrapper) and the switch follows "observer_mode" (off when the flag is absent or the answer is
// empty). A failed fetch turns it off and writes "capture.flags_unavailable" (info; error). While
// a fetch runs the switch keeps its value. The task ends when the session store goes away.
//
// Lives on: one task of the runtime, spawned once by the setup step.
#pragma once

#include <expected>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "capture/gates/capture_gate.hpp"
#include "capture/gates/session_watch.hpp"
#include "platform/cloud/flags.hpp"
#include "platform/errors/auth_error.hpp"

namespace qv::app::capture {

// The signed-in user's feature flags; the real source runs `fetch_flags` inside `authed_request`.
class FlagsSource {
 public:
  virtual ~FlagsSource() = default;
  // The flags, nothing for an empty answer, or the failure.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::optional<platform::cloud::FlagsResponse>, platform::AuthError>>
  fetch_flags() = 0;
};

[[nodiscard]] boost::asio::awaitable<void> run_flags_gate(SessionWatch& session, FlagsSource& flags, CaptureGate gate);

}  // namespace qv::app::capture
