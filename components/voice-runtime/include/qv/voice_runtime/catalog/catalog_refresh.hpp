// qv/voice_runtime/catalog/catalog_refresh.hpp - the cached catalogue at start and its refresh.
//
// At start a readable, valid "catalog.json" (with the ETag of "catalog.etag") is in force, else
// the built-in catalogue; a bad cache only logs a warning. A refresh fetches from the installed
// source (sending the ETag unless the built-in catalogue is in force), validates the answer,
// replaces "catalog.json" and "catalog.etag" and only then swaps the catalogue in; every failure
// leaves the catalogue in force as it was and is kept as the record's last error.
// Lives on: any thread (a refresh blocks its caller for the fetch; refreshes never overlap).
// Errors: qv::voice_core::VoiceError (the source's errors, validation, Io from the cache files).
#pragma once

#include "qv/voice_core/error.hpp"
#include "qv/voice_runtime/catalog/catalog_store.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace qv::voice_runtime {

[[nodiscard]] CatalogRecord load_catalog_cache(const std::filesystem::path& root, const voice_core::CatalogPolicy& policy,
                                               std::string_view app_version);

struct Updated {
  std::string version;  // catalog_version now in force
};
struct SourceNotModified {};
struct NoSource {};
using RefreshOutcome = std::variant<Updated, SourceNotModified, NoSource>;

// `on_updated` runs after an update, outside every lock (the runtime sends its status event there).
[[nodiscard]] std::expected<RefreshOutcome, voice_core::VoiceError> refresh_catalog(
    CatalogStore& store, const std::function<void()>& on_updated = {});

}  // namespace qv::voice_runtime
