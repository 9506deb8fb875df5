// tests/fixed_token.hpp - a token source that always hands out the same token.
#pragma once

#include <expected>
#include <string>

#include "qv/control_channel/ports.hpp"

namespace qv::app::control::testing {

class FixedToken final : public control_channel::TokenSource {
 public:
  boost::asio::awaitable<std::expected<std::string, control_channel::SessionError>> access_token() override {
    co_return std::string("tok");
  }
  boost::asio::awaitable<std::expected<std::string, control_channel::SessionError>> refresh_access_token() override {
    co_return std::string("tok");
  }
};

}  // namespace qv::app::control::testing
