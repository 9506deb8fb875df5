// overlays/pkg.hpp - the overlay package: loading, the refresh from the overlay CDN, the tasks.
//
// The CDN publishes "<base>/pkg/index.json", which names per overlay API level ("2") and channel
// the package version to use, and "<base>/pkg/<version>/manifest.json". A refresh takes the
// channel from the server flag "overlays_beta", fetches the index and, when it names another
// version, channel or disabled-kind list than the package in use (or the package in use is the
// built-in one), takes the manifest (the built-in one for "1.2.2", else downloaded), checks it,
// caches it in the setting "overlays_pkg" and installs it. A refresh that fails anywhere changes
// nothing. Refreshes run one at a time and a request that another one overtook while it waited
// is dropped, so the newest request decides; the beta flag is recorded with the package it
// selected, which is what the server-state listener compares.
//
// Lives on: any task.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "overlays/package_state.hpp"
#include "overlays/service.hpp"
#include "platform/events.hpp"
#include "qv/async/clock.hpp"
#include "qv/json/value.hpp"

namespace qv::app::overlays {

inline constexpr std::int64_t kRefreshIntervalMs = 900'000;
inline constexpr std::int64_t kChangeFoldMs = 250;
inline constexpr std::string_view kChangedEvent = "overlays:changed";

// Three parts separated by ".", each 1 to 6 ASCII digits.
[[nodiscard]] bool valid_version_text(std::string_view version) noexcept;

// The manifest read and checked, its version equal to `version`, the disabled kinds removed
// (designs left without a kind go too); `source` remote. Nothing otherwise (a parse error logged
// "overlays.pkg.manifest_invalid").
[[nodiscard]] std::optional<PackageState> validate_manifest(const std::string& channel, const std::string& version,
                                                            const json::Value& document,
                                                            const std::vector<std::string>& disabled_kinds);

// The cached package's stored form: "channel", "disabled_kinds", "manifest", "version".
[[nodiscard]] json::Value cached_package(const std::string& channel, const std::vector<std::string>& disabled_kinds,
                                         const json::Value& manifest, const std::string& version);

// Reads the stored list, then the cached package of the current channel, then resyncs.
[[nodiscard]] boost::asio::awaitable<void> load_catalog(OverlayService& service);

// One refresh; failures end it without a change.
[[nodiscard]] boost::asio::awaitable<void> refresh_package(std::shared_ptr<OverlayService> service);

// `load_catalog`, then a refresh at once and every 900 s, for the life of the process.
[[nodiscard]] boost::asio::awaitable<void> overlays_start_task(std::shared_ptr<OverlayService> service,
                                                               async::Clock& clock);

// After a new agent state: a resync, and a refresh-once task when "overlays_beta" differs from
// the flag of the last applied refresh.
void on_server_state_changed(const std::shared_ptr<OverlayService>& service);

// Every change of the overlay watch channel, folded over 250 ms, as one "overlays:changed".
[[nodiscard]] boost::asio::awaitable<void> overlays_event_task(std::shared_ptr<LocalApiLink> link, async::Clock& clock,
                                                               std::shared_ptr<platform::UiEventSink> events);

}  // namespace qv::app::overlays
