// qv/control_channel/ports.hpp - what the control client needs from the rest of the agent.
//
// `TokenSource` gives the bearer token (the user's session), `SummaryProvider` the periodic hello
// and summary (the live registry), and `UnsentReports` takes back the lifecycle reports that no
// transport could send, so they leave with the next connection instead of being lost.
//
// Lives on: implementations are called from the client task only, except `UnsentReports`, which
// must accept calls from any thread.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/control_channel/error.hpp"
#include "qv/control_channel/messages.hpp"

namespace qv::control_channel {

class TokenSource {
 public:
  virtual ~TokenSource() = default;
  // The current access token.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::string, SessionError>> access_token() = 0;
  // A refreshed token, even if the current one has not expired.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::string, SessionError>> refresh_access_token() = 0;
};

class SummaryProvider {
 public:
  virtual ~SummaryProvider() = default;
  [[nodiscard]] virtual Hello hello() = 0;
  [[nodiscard]] virtual Summary summary() = 0;
};

class UnsentReports {
 public:
  virtual ~UnsentReports() = default;
  // Lifecycle reports, oldest first, that were queued but never sent.
  virtual void put_back(std::vector<OutboundMessage> reports) = 0;
};

}  // namespace qv::control_channel
