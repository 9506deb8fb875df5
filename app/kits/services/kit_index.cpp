// kits/services/kit_index.cpp - the slug to folder index of installed web kits.
#include "kits/services/kit_index.hpp"

#include <mutex>

namespace qv::app::kits {

// Keeps a slug-keyed map behind one lock, taken exclusively to register or remove and shared to
// look up. A lookup returns a copy, so its answer outlives a later replacement or removal.
void KitIndex::register_kit(const kits_core::InstalledKit& kit) {
  if (kit.target != kits_core::KitTarget::Web || !kit.entry) return;
  const std::unique_lock lock(mutex_);
  kits_.insert_or_assign(kit.slug, local_api::KitLocation{kit.root, *kit.entry});
}

void KitIndex::remove(std::string_view slug) {
  const std::unique_lock lock(mutex_);
  // An unknown slug changes nothing.
  if (const auto it = kits_.find(slug); it != kits_.end()) kits_.erase(it);
}

std::optional<local_api::KitLocation> KitIndex::lookup(std::string_view slug) const {
  const std::shared_lock lock(mutex_);
  const auto it = kits_.find(slug);
  if (it == kits_.end()) return std::nullopt;
  return it->second;
}

}  // namespace qv::app::kits
