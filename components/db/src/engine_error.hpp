// qv/db/engine_error.hpp - turning an engine status into qv::db::Error, once, at the edge.
//
// Lives on: any thread (stateless).
#pragma once

#include <sqlite3.h>

#include "qv/db/error.hpp"

namespace qv::db::detail {

// Code::Storage with the connection's current message (the engine's text for `status` when the
// connection has none, e.g. when it could not be allocated).
[[nodiscard]] Error engine_error(sqlite3* handle, int status);

}  // namespace qv::db::detail
