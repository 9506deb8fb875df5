// platform/errors/storage_error.hpp - a store failure as the repositories hand it on.
//
// Every repository over the local store reports a failed read or write the same way: a
// `PlatformError` of kind Storage holding the store's text. Header only: its users are the areas
// that link qv::db.
//
// Lives on: any thread (stateless).
#pragma once

#include "platform/errors/platform_error.hpp"
#include "qv/db/error.hpp"

namespace qv::app::platform {

[[nodiscard]] inline PlatformError storage_error(const db::Error& error) {
  return PlatformError::storage(error.message());
}

}  // namespace qv::app::platform
