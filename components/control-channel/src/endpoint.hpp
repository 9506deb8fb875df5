// control_channel/src/endpoint.hpp - where a control URL points, and whether plain text may go there.
//
// Lives on: any thread (pure function).
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace qv::control_channel {

struct Endpoint {
  bool secure = false;   // https or wss
  std::string host;
  std::string port;
  std::string target;    // path and query

  // The Host header: the host (an IPv6 address in brackets) and the port unless it is the default.
  [[nodiscard]] std::string host_header() const;
};

// Reads an http, https, ws or wss URL. A plain (http or ws) URL whose host is not a loopback
// address is refused, so tokens never travel in the clear beyond this machine.
[[nodiscard]] std::expected<Endpoint, std::string> parse_endpoint(std::string_view url);

}  // namespace qv::control_channel
