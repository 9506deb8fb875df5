// overlays/ports.hpp - what the overlay service needs of the rest of the agent.
//
// `ServerFlags` answers the server flags of the cached agent state ("overlays", "overlays_beta"):
// false while no agent state is cached. `OverlaySettings` reads and writes one settings key.
// `PackageHttp` fetches one overlay CDN document. `LocalApiLink` is the local API as the service
// reaches it: its listening port, the reconciliation of its overlay runtime, an overlay's
// snapshot and the run of an action's commands. `SourcesCheck` checks resolved sources and
// answers the first problem's text.
//
// Lives on: implementations are called from any task at once and must be safe to share.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "overlays/params.hpp"
#include "platform/errors/platform_error.hpp"
#include "qv/json/value.hpp"
#include "qv/local_api/overlay_source.hpp"

namespace qv::app::overlays {

// The resolved overlay and the port through which the local API reads it; the service implements it.
using qv::local_api::OverlaySource;
using qv::local_api::OverlayView;

class ServerFlags {
 public:
  virtual ~ServerFlags() = default;
  // True when the cached agent state has this flag set to true.
  [[nodiscard]] virtual bool enabled(std::string_view flag) const = 0;
};

class OverlaySettings {
 public:
  virtual ~OverlaySettings() = default;
  // The stored value, nothing when the key has no row.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::optional<json::Value>, platform::PlatformError>> get(
      std::string key) = 0;
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<void, platform::PlatformError>> set(std::string key,
                                                                                                json::Value value) = 0;
};

struct HttpAnswer {
  std::uint16_t status = 0;
  std::string body;
};

class PackageHttp {
 public:
  virtual ~PackageHttp() = default;
  // A GET of `url`; a failed send (connection, timeout, a body above the cap) answers its text.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<HttpAnswer, std::string>> get(std::string url) = 0;
};

class LocalApiLink {
 public:
  virtual ~LocalApiLink() = default;
  [[nodiscard]] virtual std::uint16_t port() const = 0;
  // Reconciles the overlay runtime with the overlay source; signals the overlay watch channel.
  virtual void sync_overlays() = 0;
  // The overlay's snapshot document, or nothing when the overlay source has no such overlay.
  [[nodiscard]] virtual std::optional<json::Value> snapshot(std::uint32_t id) = 0;
  // Parses every command, then runs them in order under the overlay runtime's lock and signals the
  // overlay watch channel. Fails with "el overlay no existe" or "orden inválida: <error>".
  [[nodiscard]] virtual std::expected<void, std::string> run_action(std::uint32_t id,
                                                                    const std::vector<json::Value>& commands) = 0;
  // Waits for a change on the overlay watch channel not seen yet; false once its sender is gone.
  [[nodiscard]] virtual boost::asio::awaitable<bool> next_change() = 0;
  // Marks every change so far as seen.
  virtual void mark_seen() = 0;
};

// The first problem of resolved sources, or nothing when they compile.
using SourcesCheck = std::function<std::optional<std::string>(const SourceMap& sources)>;

}  // namespace qv::app::overlays
