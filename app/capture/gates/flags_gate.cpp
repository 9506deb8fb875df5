// capture/gates/flags_gate.cpp - the flags gate's loop.
#include "capture/gates/flags_gate.hpp"

#include <string>
#include <variant>

#include "platform/errors/conversions.hpp"
#include "qv/log/log.hpp"

namespace qv::app::capture {
namespace {

constexpr log::Target kLog{"capture"};

// The cloud's own error in its debug form, else the error's command code.
std::string error_text(const platform::AuthError& error) {
  if (const auto* api = std::get_if<platform::AuthError::Api>(&error.value)) return api->error.debug();
  return platform::command_error_from_auth(error).code;
}

boost::asio::awaitable<void> apply(const SessionView& view, FlagsSource& flags, const CaptureGate& gate) {
  if (view.phase != SessionView::Phase::Authenticated) {
    gate.set_observer_allowed(false);
    co_return;
  }
  auto fetched = co_await flags.fetch_flags();
  if (!fetched) {
    kLog.info("capture.flags_unavailable", {{"error", error_text(fetched.error())}});
    gate.set_observer_allowed(false);
    co_return;
  }
  const bool allowed = fetched->has_value() && (*fetched)->enabled(platform::cloud::flag::kObserverMode);
  gate.set_observer_allowed(allowed);
}

}  // namespace

boost::asio::awaitable<void> run_flags_gate(SessionWatch& session, FlagsSource& flags, CaptureGate gate) {
  SessionView view = session.current();
  for (;;) {
    co_await apply(view, flags, gate);
    std::optional<SessionView> next = co_await session.changed();
    if (!next) co_return;
    view = std::move(*next);
  }
}

}  // namespace qv::app::capture
