// overlays/pkg.cpp - the cached package, the refresh from the overlay CDN and the overlay tasks.
#include "overlays/pkg.hpp"

#include <algorithm>
#include <utility>

#include "overlays/builtin_package.hpp"
#include "overlays/package_index.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/log/log.hpp"

namespace qv::app::overlays {
namespace {

constexpr log::Target kLog{"agent_lib::overlays::pkg"};
constexpr std::string_view kApiKey = "2";

std::string channel_of(bool beta) { return beta ? "beta" : "stable"; }

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::ranges::find(list, id) != list.end();
}

std::vector<std::string> text_list(const json::Value& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return {};
  for (const json::Value& item : value) {
    if (!item.is_string()) return {};
    out.push_back(item.get<std::string>());
  }
  return out;
}

// The body of one CDN document as JSON; nothing on a failed send, a non-2xx status (logged) or
// a body that is not JSON.
boost::asio::awaitable<std::optional<json::Value>> fetch_json(PackageHttp& http, std::string url) {
  // Awaitables are named first: GCC 12 mishandles temporaries in an awaited expression.
  auto pending = http.get(std::move(url));
  auto answer = co_await std::move(pending);
  if (!answer) co_return std::nullopt;
  if (answer->status < 200 || answer->status > 299) {
    kLog.warn("overlays.pkg.http_status", {{"status", static_cast<std::int64_t>(answer->status)}});
    co_return std::nullopt;
  }
  auto document = json::read_text<json::Value>(answer->body);
  if (!document) co_return std::nullopt;
  co_return std::move(*document);
}

json::Value embedded_manifest_document() {
  auto document = json::read_text<json::Value>(embedded_manifest_text());
  return document ? std::move(*document) : json::Value(nullptr);
}

}  // namespace

bool valid_version_text(std::string_view version) noexcept {
  int parts = 0;
  std::size_t digits = 0;
  for (const char c : version) {
    if (c == '.') {
      if (digits == 0) return false;
      ++parts;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 6) return false;
    } else {
      return false;
    }
  }
  return digits > 0 && parts == 2;
}

std::optional<PackageState> validate_manifest(const std::string& channel, const std::string& version,
                                              const json::Value& document,
                                              const std::vector<std::string>& disabled_kinds) {
  auto manifest = parse_manifest(document);
  if (!manifest) {
    kLog.warn("overlays.pkg.manifest_invalid", {{"error", manifest.error().text}});
    return std::nullopt;
  }
  if (manifest->version != version) return std::nullopt;
  std::erase_if(manifest->kinds, [&](const Kind& kind) { return contains(disabled_kinds, kind.id); });
  for (Style& style : manifest->styles) {
    std::erase_if(style.kinds, [&](const std::string& kind) { return contains(disabled_kinds, kind); });
  }
  std::erase_if(manifest->styles, [](const Style& style) { return style.kinds.empty(); });
  return PackageState{version, std::move(*manifest), disabled_kinds, channel, PackageSource::Remote};
}

json::Value cached_package(const std::string& channel, const std::vector<std::string>& disabled_kinds,
                           const json::Value& manifest, const std::string& version) {
  json::Value out = json::Value::object();
  out["channel"] = channel;
  out["disabled_kinds"] = disabled_kinds;
  out["manifest"] = manifest;
  out["version"] = version;
  return out;
}

boost::asio::awaitable<void> load_catalog(OverlayService& service) {
  auto loading = service.load_list();
  // A failed settings read skips the cached package too; an unreadable list does not.
  if (co_await std::move(loading) == ListLoad::ReadFailed) co_return;
  const std::string channel = channel_of(service.flag(kBetaFlag));
  auto pending = service.settings().get(std::string(kPackageKey));
  auto stored = co_await std::move(pending);
  if (stored && *stored) {
    const json::Value& cached = **stored;
    const auto cached_channel = cached.is_object() ? cached.find("channel") : cached.end();
    if (cached.is_object() && cached_channel != cached.end() && cached_channel->is_string() &&
        cached_channel->get<std::string>() == channel) {
      const auto version = cached.find("version");
      const auto disabled = cached.find("disabled_kinds");
      const auto manifest = cached.find("manifest");
      auto package = validate_manifest(
          channel, version != cached.end() && version->is_string() ? version->get<std::string>() : std::string(),
          manifest != cached.end() ? *manifest : json::Value(nullptr),
          disabled != cached.end() ? text_list(*disabled) : std::vector<std::string>{});
      if (package) service.apply_package(std::move(*package));
    }
  }
  service.resync();
}

boost::asio::awaitable<void> refresh_package(std::shared_ptr<OverlayService> service) {
  const std::uint64_t ticket = service->take_refresh_ticket();
  async::MutexGuard guard = co_await service->refresh_lock().lock();
  if (!service->refresh_ticket_current(ticket)) co_return;  // a newer request runs after this one
  const bool beta = service->flag(kBetaFlag);
  const std::string channel = channel_of(beta);
  const std::string base = service->cdn_base() + "/pkg";

  auto pending_index = fetch_json(service->http(), base + "/index.json");
  auto document = co_await std::move(pending_index);
  if (!document) co_return;
  auto index = read_index(*document);
  if (!index) co_return;
  const auto entry = index->api.find(std::string(kApiKey));
  if (entry == index->api.end()) co_return;
  const std::string version = beta ? entry->second.beta : entry->second.stable;
  if (!valid_version_text(version)) co_return;

  const PackageState current = service->current_package();
  if (current.version == version && current.channel == channel && current.disabled_kinds == index->disabled_kinds &&
      current.source == PackageSource::Remote) {
    service->set_applied_beta(beta);
    co_return;
  }
  std::optional<json::Value> manifest;
  if (version == kEmbeddedVersion) {
    manifest = embedded_manifest_document();
  } else {
    auto pending = fetch_json(service->http(), base + "/" + version + "/manifest.json");
    manifest = co_await std::move(pending);
  }
  if (!manifest) co_return;
  auto package = validate_manifest(channel, version, *manifest, index->disabled_kinds);
  if (!package) co_return;

  auto pending_cache =
      service->settings().set(std::string(kPackageKey), cached_package(channel, index->disabled_kinds, *manifest, version));
  auto cached = co_await std::move(pending_cache);
  if (!cached) kLog.warn("overlays.pkg.cache_failed", {{"error", cached.error().display()}});
  kLog.info("overlays.pkg.updated", {{"version", version}, {"channel", channel}});
  const bool changed = service->apply_package(std::move(*package));
  service->set_applied_beta(beta);
  if (changed) service->resync();
}

boost::asio::awaitable<void> overlays_start_task(std::shared_ptr<OverlayService> service, async::Clock& clock) {
  auto loading = load_catalog(*service);
  co_await std::move(loading);
  for (;;) {
    auto refresh = refresh_package(service);
    co_await std::move(refresh);
    auto wait = clock.sleep_for(kRefreshIntervalMs);
    co_await std::move(wait);
  }
}

void on_server_state_changed(const std::shared_ptr<OverlayService>& service) {
  service->resync();
  const std::optional<bool> applied = service->applied_beta();
  if (applied && *applied == service->flag(kBetaFlag)) return;
  service->spawn(refresh_package(service), "overlays.refresh_once");
}

boost::asio::awaitable<void> overlays_event_task(std::shared_ptr<LocalApiLink> link, async::Clock& clock,
                                                 std::shared_ptr<platform::UiEventSink> events) {
  const json::Value no_payload(nullptr);
  for (;;) {
    auto change = link->next_change();
    if (!co_await std::move(change)) co_return;
    auto fold = clock.sleep_for(kChangeFoldMs);
    co_await std::move(fold);
    link->mark_seen();
    events->emit(kChangedEvent, no_payload);
  }
}

}  // namespace qv::app::overlays
