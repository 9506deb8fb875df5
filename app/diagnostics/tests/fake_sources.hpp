// diagnostics/tests/fake_sources.hpp - state sources with set answers, for the export tests.
#pragma once

#include <optional>
#include <string>

#include "diagnostics/state_sources.hpp"

namespace qv::app::diagnostics::testing {

// Stands in for the state sources with set answers: a test assigns the public fields, then passes
// the object to code that reads StateSources. Each override returns a copy of its matching field,
// so a field changed between two calls changes the later answer. The coroutine overrides read
// their field when awaited, not when called, so the object must live until then.
class FakeStateSources final : public StateSources {
 public:
  std::expected<PreferencesFacts, platform::PlatformError> preferences_answer = PreferencesFacts{"en", "light"};
  std::expected<std::uint16_t, platform::PlatformError> port_answer = std::uint16_t{17321};
  std::expected<bool, platform::PlatformError> autostart_answer = true;
  ConnectivityFacts connectivity_answer;
  // The default is a success with nothing stored: the outer expected holds a value and the inner
  // optional is empty, which is not the same as an error.
  std::expected<std::optional<std::int64_t>, platform::PlatformError> refresh_answer = std::optional<std::int64_t>{};
  SessionFacts session_answer;

  boost::asio::awaitable<std::expected<PreferencesFacts, platform::PlatformError>> preferences() override {
    co_return preferences_answer;
  }
  boost::asio::awaitable<std::expected<std::uint16_t, platform::PlatformError>> local_api_port() override {
    co_return port_answer;
  }
  std::expected<bool, platform::PlatformError> autostart_enabled() override { return autostart_answer; }
  ConnectivityFacts connectivity() override { return connectivity_answer; }
  boost::asio::awaitable<std::expected<std::optional<std::int64_t>, platform::PlatformError>>
  stored_refresh_expires_at_ms() override {
    co_return refresh_answer;
  }
  SessionFacts session() override { return session_answer; }
};

}  // namespace qv::app::diagnostics::testing
