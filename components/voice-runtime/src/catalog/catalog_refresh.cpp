// qv/voice_runtime/catalog/catalog_refresh.cpp - cache load and refresh of the catalogue in force.
#include "qv/voice_runtime/catalog/catalog_refresh.hpp"

#include "qv/log/log.hpp"
#include "qv/voice_runtime/catalog/catalog_source.hpp"
#include "qv/voice_runtime/catalog/document.hpp"
#include "qv/voice_runtime/catalog/validation.hpp"
#include "qv/voice_runtime/json_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace qv::voice_runtime {
namespace {

// Keeps the catalogue in force up to date across restarts. load_catalog_cache builds the starting
// record from the files on disk, and refresh_catalog asks the source for something newer,
// validates it, stores it and then swaps it into the store's record. Both paths run
// validate_catalog, so a document is checked against policy and application version wherever it
// came from. A failure leaves the catalogue in force as it was.
constexpr log::Target kLog{"voice"};

using voice_core::Code;
using voice_core::VoiceError;

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// Replaces "catalog.json" and then "catalog.etag" (removed when the answer had no ETag).
std::expected<void, VoiceError> write_cache(const std::filesystem::path& root, const Fetched& fetched) {
  // The document goes first on purpose. If the ETag step then fails, a new document sits beside an
  // old tag, which costs one more download; the reverse order could pair a new tag with an old
  // document and have the source answer "not modified".
  if (auto written = write_file_replacing(root / "catalog.json", catalog_to_json(fetched.catalog)); !written) {
    return written;
  }
  const auto etag_path = root / "catalog.etag";
  if (fetched.etag) return write_file_replacing(etag_path, *fetched.etag);
  // A tag left from an earlier document must not survive; finding none to remove is fine.
  if (::unlink(etag_path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(VoiceError::from_io(std::error_code(errno, std::generic_category())));
  }
  return {};
}

}  // namespace

// Never fails: an absent, unreadable, malformed or rejected cache gives back the record as
// constructed, and all but the absent case are logged.
CatalogRecord load_catalog_cache(const std::filesystem::path& root, const voice_core::CatalogPolicy& policy,
                                 std::string_view app_version) {
  CatalogRecord record;
  const auto path = root / "catalog.json";
  auto bytes = read_file_if_exists(path);
  if (!bytes) {
    kLog.warn("voice.catalog.cache_unreadable", {{"error", bytes.error().display()}});
    return record;
  }
  if (!*bytes) return record;
  auto catalog = parse_catalog(**bytes);
  if (!catalog) {
    const VoiceError error(Code::Io, fmt::format("{}: {}", path.string(), catalog.error().detail()));
    kLog.warn("voice.catalog.cache_unreadable", {{"error", error.display()}});
    return record;
  }
  // A cached document can stop being acceptable when the policy or the application version
  // changes, so it is validated on every load.
  if (auto valid = validate_catalog(*catalog, policy, app_version); !valid) {
    kLog.warn("voice.catalog.cache_rejected", {{"error", valid.error().display()}});
    return record;
  }
  record.catalog = std::make_shared<const voice_core::Catalog>(std::move(*catalog));
  record.origin = CatalogOrigin::Cache;
  // An unreadable or blank tag is simply left out; the next refresh then fetches without a
  // condition.
  if (auto etag = read_file_if_exists(root / "catalog.etag"); etag && *etag && !trim(**etag).empty()) {
    record.etag = std::string(trim(**etag));
  }
  return record;
}

std::expected<RefreshOutcome, VoiceError> refresh_catalog(CatalogStore& store, const std::function<void()>& on_updated) {
  // Allows one refresh at a time, across the fetch and the cache write, so two answers cannot
  // interleave their files.
  std::unique_lock refreshing(store.refresh_lock());
  const auto source = store.source();
  if (!source) return NoSource{};
  const CatalogRecord before = store.record_snapshot();
  // A "not modified" answer only makes sense for a downloaded document, so none is invited while
  // the built-in one is in force.
  const auto sent_etag = before.origin == CatalogOrigin::Builtin ? std::nullopt : before.etag;

  auto result = [&]() -> std::expected<RefreshOutcome, VoiceError> {
    auto fetched = source->fetch(sent_etag);
    if (!fetched) return std::unexpected(fetched.error());
    if (std::holds_alternative<NotModified>(*fetched)) {
      (void)store.record().with([](CatalogRecord& record) {
        // The source has just confirmed the cached copy, so it now counts as remote; catalogue and
        // tag stay unchanged.
        if (record.origin == CatalogOrigin::Cache) record.origin = CatalogOrigin::Remote;
      });
      return SourceNotModified{};
    }
    auto& answer = std::get<Fetched>(*fetched);
    if (auto valid = validate_catalog(answer.catalog, store.policy(), store.app_version()); !valid) {
      return std::unexpected(valid.error());
    }
    // Writing comes before the swap: if the disk refuses, the refresh fails and the previous
    // catalogue stays in force.
    if (auto cached = write_cache(store.root(), answer); !cached) return std::unexpected(cached.error());
    // Copied now because the catalogue is moved away on the next statement.
    std::string version = answer.catalog.catalog_version;
    auto handle = std::make_shared<const voice_core::Catalog>(std::move(answer.catalog));
    (void)store.record().with([&](CatalogRecord& record) {
      record.catalog = std::move(handle);
      record.origin = CatalogOrigin::Remote;
      record.etag = answer.etag;
    });
    kLog.info("voice.catalog.updated", {{"version", version}});
    return Updated{std::move(version)};
  }();

  const auto now = store.now_ms();
  (void)store.record().with([&](CatalogRecord& record) {
    // "Not modified" counts as a success here: it renews the time and clears the last error. A
    // failure keeps the time of the last good refresh.
    if (result) {
      record.refreshed_at_ms = now;
      record.last_error.reset();
    } else {
      record.last_error = result.error();
    }
  });
  if (!result) kLog.warn("voice.catalog.refresh_failed", {{"error", result.error().display()}});
  // Released before the callback; one that started another refresh would otherwise wait for a lock
  // its own thread holds.
  refreshing.unlock();
  if (result && std::holds_alternative<Updated>(*result) && on_updated) on_updated();
  return result;
}

}  // namespace qv::voice_runtime
