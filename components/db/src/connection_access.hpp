// qv/db/connection_access.hpp - the engine handle of a Connection, for this component's own code.
//
// Lives on: the thread using the connection (stateless).
#pragma once

#include "qv/db/connection.hpp"

namespace qv::db::detail {

struct ConnectionAccess {
  [[nodiscard]] static sqlite3* handle(const Connection& connection) { return connection.handle_; }
};

}  // namespace qv::db::detail
