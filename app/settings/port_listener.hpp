// settings/port_listener.hpp - testing and (re)opening the local API's loopback port.
//
// `bind_test` opens a TCP listener on 127.0.0.1 at a port (address reuse on, backlog 128) and
// closes it at once. `PortListener` is the running local API's server as the settings see it:
// asked to listen on the port it may already hold, it restarts there and reports the outcome.
//
// Lives on: any thread.
// Errors: SettingsError PortOutOfRange outside 1024..65535, PortInUse when the port cannot be
// listened on.
#pragma once

#include <cstdint>
#include <expected>

#include <boost/asio/awaitable.hpp>

#include "settings/error.hpp"

namespace qv::app::settings {

inline constexpr std::int64_t kMinLocalPort = 1024;
inline constexpr std::int64_t kMaxLocalPort = 65535;

[[nodiscard]] constexpr bool is_local_port(std::int64_t port) { return port >= kMinLocalPort && port <= kMaxLocalPort; }

// True when a listener on 127.0.0.1:`port` could be opened (and was closed again).
[[nodiscard]] bool bind_test(std::uint16_t port);

class PortListener {
 public:
  virtual ~PortListener() = default;
  // Restarts the listener on `port` (a listener already there is success); implementations refuse
  // ports outside 1024..65535. Awaitable, so no runtime thread blocks while the server moves.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<void, SettingsError>> restart(std::uint16_t port) = 0;
};

}  // namespace qv::app::settings
