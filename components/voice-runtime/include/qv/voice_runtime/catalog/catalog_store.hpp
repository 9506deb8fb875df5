// qv/voice_runtime/catalog/catalog_store.hpp - the catalogue in force, shared read-only.
//
// The store holds a handle to an immutable catalogue; a snapshot copies the handle under the
// lock, and replacing the catalogue swaps it. A broken lock makes snapshots fall back to the
// built-in catalogue.
// Lives on: any thread (the lock guards only the handle's copy or swap).
#pragma once

#include "qv/voice_core/catalog.hpp"
#include "qv/voice_runtime/guarded.hpp"
#include "qv/voice_runtime/catalog/validation.hpp"

#include <memory>

namespace qv::voice_runtime {

using CatalogHandle = std::shared_ptr<const voice_core::Catalog>;

struct CatalogStore {
  Guarded<CatalogHandle> current{builtin_catalog()};
  CatalogRules rules;

  // The built-in catalogue as a shared handle (made once per process).
  [[nodiscard]] static CatalogHandle builtin_catalog();
};

[[nodiscard]] CatalogHandle catalog_snapshot(const CatalogStore& store);

}  // namespace qv::voice_runtime
