// qv/voice_runtime/catalog/catalog_store.cpp - the catalogue record, its source and snapshots.
#include "qv/voice_runtime/catalog/catalog_store.hpp"

#include "qv/voice_core/builtin_catalog.hpp"

namespace qv::voice_runtime {

// Holds the shared state of the catalogue: the current record, the source and the policy. Readers
// take copies, so a refresh can replace the record while they keep using the catalogue they hold.
// When the record has no catalogue, catalog_snapshot falls back to the built-in one.
CatalogHandle builtin_catalog() {
  // Aliases the process-wide built-in catalogue; nothing to free.
  static const CatalogHandle handle(std::shared_ptr<const voice_core::Catalog>(), &voice_core::build_builtin_catalog());
  return handle;
}

CatalogStore::CatalogStore(std::filesystem::path root, voice_core::CatalogPolicy policy, std::string app_version,
                           CatalogRecord initial, NowMs now_ms)
    : root_(std::move(root)),
      policy_(std::move(policy)),
      app_version_(std::move(app_version)),
      now_ms_(std::move(now_ms)),
      record_(std::move(initial)) {}

// If the copy cannot be had, callers get a default record instead of an error.
CatalogRecord CatalogStore::record_snapshot() const { return record_.copy().value_or(CatalogRecord{}); }

void CatalogStore::set_source(std::shared_ptr<CatalogSource> source) { (void)source_.replace(std::move(source)); }

std::shared_ptr<CatalogSource> CatalogStore::source() const { return source_.copy().value_or(nullptr); }

CatalogHandle catalog_snapshot(const CatalogStore& store) {
  auto record = store.record().copy();
  // Together with the fallback, this spares callers a null check on the handle.
  if (!record || !record->catalog) return builtin_catalog();
  return record->catalog;
}

}  // namespace qv::voice_runtime
