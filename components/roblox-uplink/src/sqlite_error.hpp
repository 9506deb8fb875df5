// roblox_uplink/src/sqlite_error.hpp - a database layer error as the uplink's Sqlite error.
#pragma once

#include "qv/db/error.hpp"
#include "qv/roblox_uplink/error.hpp"

namespace qv::roblox_uplink {

[[nodiscard]] inline UplinkError sqlite_error(const db::Error& error) { return {Code::Sqlite, error.message()}; }

}  // namespace qv::roblox_uplink
