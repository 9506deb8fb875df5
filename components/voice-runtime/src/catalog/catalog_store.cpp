// qv/voice_runtime/catalog/catalog_store.cpp - the catalogue handle and its snapshot.
#include "qv/voice_runtime/catalog/catalog_store.hpp"

#include "qv/voice_core/builtin_catalog.hpp"

namespace qv::voice_runtime {

CatalogHandle CatalogStore::builtin_catalog() {
  // Aliases the process-wide built-in catalogue; nothing to free.
  static const CatalogHandle handle(std::shared_ptr<const voice_core::Catalog>(), &voice_core::build_builtin_catalog());
  return handle;
}

CatalogHandle catalog_snapshot(const CatalogStore& store) {
  auto handle = store.current.copy();
  if (!handle || !*handle) return CatalogStore::builtin_catalog();
  return *handle;
}

}  // namespace qv::voice_runtime
