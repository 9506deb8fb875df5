// tests/state_fakes.hpp - a scripted fetcher of the agent state and documents for it.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "server_state/services/state_service.hpp"

namespace qv::app::server_state {

inline constexpr std::int64_t kT0 = 1'767'225'600'000;

using Answer = std::expected<StateFetch, platform::AuthError>;

inline std::string document(const std::string& version, const std::string& games = R"({"version":"g1","count":2})",
                     const std::string& flags = R"({"overlays":true})") {
  return R"({"state_version":")" + version + R"(","server_time":"t","flags":)" + flags +
         R"(,"update_policy":{"min_supported_version":"0.1.0","latest_version":null},"games":)" + games + "}";
}

inline Answer fetched(const std::string& text, std::optional<std::string> etag = std::nullopt) {
  auto state = parse_agent_state(text);
  EXPECT_TRUE(state.has_value()) << text;
  return StateFetch{*state, std::move(etag)};
}
inline Answer not_modified() { return StateFetch{}; }
inline Answer http(std::uint16_t status, std::optional<std::uint64_t> retry_after_ms = std::nullopt) {
  platform::http::ApiError error{platform::http::ApiError::Api{status, "X", nullptr, retry_after_ms}};
  return std::unexpected(platform::AuthError{platform::AuthError::Api{std::move(error)}});
}
inline Answer network() {
  return std::unexpected(platform::AuthError{platform::AuthError::Api{platform::http::ApiError::network("down")}});
}

class ScriptedFetcher final : public StateFetcher {
 public:
  boost::asio::awaitable<Answer> fetch(std::optional<std::string> etag) override {
    etags.push_back(std::move(etag));
    Answer answer = answers.empty() ? network() : std::move(answers.front());
    if (!answers.empty()) answers.pop_front();
    co_return answer;
  }
  std::deque<Answer> answers;
  std::vector<std::optional<std::string>> etags;
};

}  // namespace qv::app::server_state
